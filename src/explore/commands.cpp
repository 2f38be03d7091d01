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

// Draws the chart into the picture made before the computation; a chart
// with nothing to draw says so in the picture and on standard error.
int complete_chart(PictureFile& file, const Chart& chart, int width, int height) {
    if (!chart_has_points(chart))
        std::fprintf(stderr, "newton-explore: %s: %s\n", file.path.c_str(), NOTHING_TO_DRAW);
    const int error = complete_picture(file, width, height, [&](cairo_t* cr) { draw_chart(cr, chart, width, height); });
    return error == 0 ? 0 : report_failure(file.path.c_str(), error);
}

int open_picture(const std::string& path, PictureFile& file) {
    const int error = create_picture(path, file);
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
    PictureFile picture;
    if (!options.plot.empty() && open_picture(options.plot, picture) != 0) return 1;
    const std::vector<double> starts = sweep_starts(options.from, options.to, options.count);
    Progress progress{.total = options.count, .enabled = stderr_is_terminal(), .min_seconds = 1.0};
    const std::vector<SweepRow> rows = run_sweep(starts, options.settings, options.threads, progress);
    progress_finish(progress);
    if (!options.plot.empty()) {
        const int status = complete_chart(picture, sweep_chart(rows, options.settings), options.width, options.height);
        if (status != 0) return status;
    }
    std::string out;
    append_sweep_header(out, options.format);
    for (const SweepRow& row : rows) {
        append_sweep_row(out, options.format, row);
        if (out.size() >= OUTPUT_PIECE && !put(out)) return report_failure("standard output", errno);
    }
    if (options.format == Format::text) append_sweep_counts(out, rows);
    return finish_output(out);
}

int errors_command(const ErrorsOptions& options) {
    PictureFile picture;
    if (!options.plot.empty() && open_picture(options.plot, picture) != 0) return 1;
    std::vector<ErrorSeries> series;
    for (const double start : options.starts)
        for (const newton::Method method : options.methods)
            series.push_back(error_series(start, Settings{options.arithmetic, method}));
    if (!options.plot.empty())
        return complete_chart(picture, errors_chart(series, Settings{options.arithmetic, options.methods.front()}, options.guides), options.width,
                              options.height);
    std::string out;
    append_errors_csv(out, series);
    return finish_output(out);
}

int basins_command(const BasinsOptions& options) {
    PictureFile picture;
    if (open_picture(options.image, picture) != 0) return 1;
    Progress progress{.total = options.grid.height, .enabled = stderr_is_terminal(), .min_seconds = 0.0};
    const BasinMap map =
        compute_basins(options.grid, options.subject, options.method, options.multiplicity, options.threads, progress);
    progress_finish(progress);
    const BasinKey key = basin_key(map, options.subject, options.method, options.multiplicity);
    const BasinFigureSize size = options.plain ? BasinFigureSize{options.grid.width, options.grid.height}
                                               : basin_figure_size(options.grid, key);
    const int error = complete_picture(picture, size.width, size.height, [&](cairo_t* cr) {
        if (options.plain) draw_basins(cr, map, key);
        else draw_basin_figure(cr, map, key, size);
    });
    if (error != 0) return report_failure(options.image.c_str(), error);
    std::string out = basin_counts_line(map);
    return finish_output(out);
}

int report_command(const ReportOptions& options) {
    PictureFile html;
    if (open_picture(options.html, html) != 0) return 1;
    Page page;
    if (const int error = quartic_page(options, page); error != 0) {
        discard_picture(html);
        return report_failure("the page's pictures", error);
    }
    const int error = complete_text_file(html, page_html(page));
    return error == 0 ? 0 : report_failure(options.html.c_str(), error);
}

}  // namespace explore
