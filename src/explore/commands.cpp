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

// Prints which output could not be written and the system's text for `error`, and returns 1 so
// that callers can return it directly as the command's status.
int report_failure(const char* what, int error) {
    std::fprintf(stderr, "newton-explore: cannot write %s: %s\n", what, std::strerror(error));
    return 1;
}

// Clears `out` even when the write falls short, so the same buffer can be refilled with the next
// piece; returns false on a short write.
bool put(std::string& out) {
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return written;
}

int finish_output(std::string& out) {
    // The flush is what surfaces write errors still held in stdio's buffer; errno then names
    // whichever of fwrite or fflush failed.
    if (!put(out) || std::fflush(stdout) != 0) return report_failure("standard output", errno);
    return 0;
}

// Draws the chart into the picture made before the computation; a chart
// with nothing to draw says so in the picture and on standard error.
int complete_chart(PictureFile& file, const Chart& chart, int width, int height) {
    if (!chart_has_points(chart))
        std::fprintf(stderr, "newton-explore: %s: %s\n", file.path.c_str(), NOTHING_TO_DRAW);
    // A nonzero error from finishing the picture is reported under the picture's path, and the
    // command fails with 1.
    const int error = complete_picture(file, width, height, [&](cairo_t* cr) { draw_chart(cr, chart, width, height); });
    return error == 0 ? 0 : report_failure(file.path.c_str(), error);
}

int open_picture(const std::string& path, PictureFile& file) {
    // Returns 0 on success, or 1 after reporting the path and its error.
    const int error = create_picture(path, file);
    return error == 0 ? 0 : report_failure(path.c_str(), error);
}

// Progress is shown only when standard error is a terminal.
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace

int function_command(const Subject& subject) {
    const expression::Derivatives& d = subject.derivatives;
    // Prints f, f' and f'', then the Newton and multiple-root maps built from those derivatives,
    // one per line.
    std::string out = "f(x)   = " + printed(d.f) + "\nf'(x)  = " + printed(d.df) + "\nf''(x) = " + printed(d.d2f) +
                      "\nNewton map         x - f/f'               = " + printed(expression::newton_map(d)) +
                      "\nmultiple-root map  x - f f'/(f'^2 - f f'') = " + printed(expression::multiple_root_map(d)) + '\n';
    return finish_output(out);
}

int table_command(const TableOptions& options) {
    // The plain run is always made; the study is traced as well only when `is_study_run` says so.
    // JSON includes both, while text formats show the study trace in place of the run table when
    // there is one.
    const methods::Run run = methods::run(*options.subject.function, options.start, options.options);
    std::vector<TraceRow> study_rows;
    if (is_study_run(options.subject, options.options))
        study_rows = trace_rows(run_study(options.start, study_settings(options.options)));
    std::string out;
    if (options.format == Format::json)
        out = table_json(options.subject, options.options, options.start, run, study_rows);
    else if (!study_rows.empty())
        append_trace(out, options.format, study_rows, run.verdict);
    else
        append_run_table(out, options.format, run);
    return finish_output(out);
}

int sweep_command(const SweepOptions& options) {
    PictureFile picture;
    // The picture is opened before the sweep, so a path that cannot be written fails before any
    // computation.
    if (!options.plot.empty() && open_picture(options.plot, picture) != 0) return 1;
    const std::vector<double> starts = sweep_starts(options.from, options.to, options.count);
    Progress progress{.total = options.count, .enabled = stderr_is_terminal(), .min_seconds = 1.0};
    const Sweep sweep = run_sweep(options.subject, starts, options.options, options.threads, progress);
    progress_finish(progress);
    if (!options.plot.empty()) {
        const int status = complete_chart(picture, sweep_chart(sweep, options.subject, options.options), options.width,
                                          options.height);
        if (status != 0) return status;
    }
    const bool json = options.format == Format::json;
    std::string out;
    if (json) out = sweep_json_head(options.subject, options.options);
    else append_sweep_header(out, options.format);
    for (const SweepRow& row : sweep.rows) {
        // The last argument is true only for the first row, found by comparing its address with
        // the start of `rows`.
        if (json) append_sweep_json_row(out, sweep, row, &row == sweep.rows.data());
        else append_sweep_row(out, options.format, sweep, row);
        // Rows accumulate until the buffer reaches OUTPUT_PIECE (1,048,576 bytes), then that piece
        // is written and cleared.
        if (out.size() >= OUTPUT_PIECE && !put(out)) return report_failure("standard output", errno);
    }
    if (json) out += sweep_json_tail(sweep);
    else if (options.format == Format::text) append_sweep_counts(out, sweep);
    return finish_output(out);
}

int errors_command(const ErrorsOptions& options) {
    PictureFile picture;
    if (!options.plot.empty() && open_picture(options.plot, picture) != 0) return 1;
    std::vector<ErrorSeries> series;
    // Series are made with arithmetic outermost, then start, then method, so 2 arithmetics, 3
    // starts and 2 methods give 12 runs in that order. Each run copies the shared options and
    // overrides only its method and arithmetic.
    for (const methods::Arithmetic arithmetic : options.arithmetics)
        for (const double start : options.starts)
            for (const methods::Method method : options.methods) {
                methods::Options run_options = options.options;
                run_options.method = method;
                run_options.arithmetic = arithmetic;
                series.push_back(error_series(methods::run(*options.subject.function, start, run_options), start, run_options));
            }
    if (!options.plot.empty())
        return complete_chart(picture, errors_chart(series, options.guides), options.width, options.height);
    std::string out;
    append_errors_csv(out, series);
    return finish_output(out);
}

int basins_command(const BasinsOptions& options) {
    PictureFile picture;
    if (open_picture(options.image, picture) != 0) return 1;
    // Progress here counts grid rows, not pixels.
    Progress progress{.total = options.grid.height, .enabled = stderr_is_terminal(), .min_seconds = 0.0};
    const BasinMap map =
        compute_basins(options.grid, options.subject, options.method, options.multiplicity, options.threads, progress);
    progress_finish(progress);
    const BasinKey key = basin_key(map, options.subject, options.method, options.multiplicity);
    // A plain picture is exactly the grid's size and holds only the map; otherwise the size
    // includes the figure's margins and its side panel.
    const BasinFigureSize size = options.plain ? BasinFigureSize{options.grid.width, options.grid.height}
                                               : basin_figure_size(options.grid, key);
    const int error = complete_picture(picture, size.width, size.height, [&](cairo_t* cr) {
        if (options.plain) draw_basins(cr, map, key);
        else draw_basin_figure(cr, map, key, size);
    });
    if (error != 0) return report_failure(options.image.c_str(), error);
    // The counts line is written only after the picture has been completed without error.
    std::string out = basin_counts_line(map);
    return finish_output(out);
}

int report_command(const ReportOptions& options) {
    PictureFile html;
    if (open_picture(options.html, html) != 0) return 1;
    Page page;
    if (const int error = lesson_page(options, page); error != 0) {
        // The file opened for the page is discarded when its pictures fail, before the failure is
        // reported.
        discard_picture(html);
        return report_failure("the page's pictures", error);
    }
    const int error = complete_text_file(html, page_html(page));
    return error == 0 ? 0 : report_failure(options.html.c_str(), error);
}

}  // namespace explore
