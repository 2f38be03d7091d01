// The five commands, once their arguments are checked: each computes, writes
// its table to standard output and its picture to a file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "explore/explore.h"

namespace explore {

namespace {

// Standard output is written in pieces of about this size, so that a sweep
// of a million rows is never held whole.
constexpr std::size_t OUTPUT_PIECE = 1 << 20;

int report_failure(const char* what, int error) {
    std::fprintf(stderr, "newton-explore: cannot write %s: %s\n", what, std::strerror(error));
    return 1;
}

bool put(std::string& out) {
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return written;
}

int finish_output(std::string& out) {
    if (!put(out) || std::fflush(stdout) != 0) return report_failure("standard output", errno);
    return 0;
}

int write_chart(const std::string& path, const Chart& chart) {
    const int error = write_picture(path, CHART_WIDTH, CHART_HEIGHT,
                                    [&](cairo_t* cr) { draw_chart(cr, chart, CHART_WIDTH, CHART_HEIGHT); });
    return error == 0 ? 0 : report_failure(path.c_str(), error);
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace

int table_command(const TableOptions& options) {
    const newton::Study study = run_study(options.start, options.settings);
    const std::vector<TraceRow> rows = trace_rows(study);
    std::string out;
    append_trace(out, options.format, rows, summarize(study, rows));
    return finish_output(out);
}

int sweep_command(const SweepOptions& options) {
    const std::vector<double> starts = sweep_starts(options.from, options.to, options.count);
    Progress progress{.total = options.count, .enabled = stderr_is_terminal(), .min_seconds = 1.0};
    const std::vector<SweepRow> rows = run_sweep(starts, options.settings, options.threads, progress);
    progress_finish(progress);
    if (!options.plot.empty()) {
        const int status = write_chart(options.plot, sweep_chart(rows, options.settings));
        if (status != 0) return status;
    }
    std::string out;
    append_sweep_header(out, options.format);
    for (const SweepRow& row : rows) {
        append_sweep_row(out, options.format, row);
        if (out.size() >= OUTPUT_PIECE && !put(out)) return report_failure("standard output", errno);
    }
    return finish_output(out);
}

int errors_command(const ErrorsOptions& options) {
    std::vector<ErrorSeries> series;
    for (const double start : options.starts)
        for (const newton::Method method : options.methods)
            series.push_back(error_series(start, Settings{options.arithmetic, method}));
    if (!options.plot.empty())
        return write_chart(options.plot, errors_chart(series, Settings{options.arithmetic, options.methods.front()}));
    std::string out;
    append_errors_csv(out, series);
    return finish_output(out);
}

int basins_command(const BasinsOptions& options) {
    Progress progress{.total = options.grid.height, .enabled = stderr_is_terminal(), .min_seconds = 0.0};
    const BasinMap map = compute_basins(options.grid, options.threads, progress);
    progress_finish(progress);
    const int error = write_picture(options.image, options.grid.width, options.grid.height,
                                    [&](cairo_t* cr) { draw_basins(cr, map); });
    if (error != 0) return report_failure(options.image.c_str(), error);
    const BasinCounts counts = count_basins(map);
    std::string out = "pixels: root 1 " + std::to_string(counts.one) + ", root -2 " + std::to_string(counts.minus_two) +
                      ", none " + std::to_string(counts.none) + '\n';
    return finish_output(out);
}

int report_command(const ReportOptions& options) {
    Page page;
    if (const int error = quartic_page(options, page); error != 0) return report_failure("the page's pictures", error);
    const int error = write_text_file(options.html, page_html(page));
    return error == 0 ? 0 : report_failure(options.html.c_str(), error);
}

}  // namespace explore
