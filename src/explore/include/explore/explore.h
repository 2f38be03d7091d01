// newton-explore: what the study's table hides, shown as full values, the
// convergence order, sweeps over start values, error curves, the basins
// of the two roots in the complex plane, and a lesson page of them all.
//
// Plain functions over plain records; the command line lives in main.cpp.
// Failures are status numbers (0 for success, otherwise an errno value).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "study/study.h"

typedef struct _cairo cairo_t;

namespace explore {

// ---- One study and what it shows (trace.cpp) -------------------------------

struct Settings {
    newton::Arithmetic arithmetic = newton::Arithmetic::extended;
    newton::Method method = newton::Method::newton;
};

enum class Root : std::uint8_t { none, one, minus_two };

// The root a finite x lies within 1e-4 of, if any.
Root root_reached(double x);
const char* root_name(Root root);  // "1", "-2", "none"

// Whether this thread's x87 control word is the one the study assumes.
bool x87_has_study_defaults();

// The study from start; with the default settings it is newton::iterate_study.
newton::Study run_study(double start, Settings settings);

struct TraceRow {
    std::int32_t step;
    double x, abs_error, ratio;    // the study's X, ABSOLUTE and ERRORRATIO
    std::optional<double> rate;    // abs_error / previous abs_error
    std::optional<double> order;   // from this error and the two before it
};

struct Summary {
    std::int32_t steps;            // index of the last row
    bool stopped;                  // the stop test was met
    Root root;                     // reached by the last iterate
    double final_error;            // abs_error of the last row
    std::optional<double> order;   // median of the last three orders shown
};

std::vector<TraceRow> trace_rows(const newton::Study& study);
Summary summarize(const newton::Study& study, std::span<const TraceRow> rows);

// ---- Text and CSV (table_text.cpp, reports.cpp) ----------------------------

enum class Format { text, csv };

struct Column {
    const char* name;
    int width;  // the text format's right-aligned width
};

// One formatted cell; numbers in the shortest form that reads back the same.
struct Cell {
    char text[32];
    int length;
};
Cell number_cell(double value);   // nan, -nan, inf, -inf as std::to_chars writes them
Cell integer_cell(std::int64_t value);
Cell text_cell(std::string_view text);
Cell empty_cell();

void append_header(std::string& out, Format format, std::span<const Column> columns);
void append_row(std::string& out, Format format, std::span<const Column> columns, std::span<const Cell> cells);

// The table of one study and its summary line ("# " in front of it in CSV).
void append_trace(std::string& out, Format format, std::span<const TraceRow> rows, const Summary& summary);

// ---- Long runs: progress and threads (progress.cpp, parallel.cpp) ----------

// A bar with the time left on standard error, drawn only when enabled (a
// terminal) and once the whole run looks longer than min_seconds.
struct Progress {
    std::int64_t total = 0;
    bool enabled = false;
    double min_seconds = 0.0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> done{0};
    std::mutex drawing{};
    std::chrono::steady_clock::time_point last_drawn{};
    bool shown = false;
};

void progress_advance(Progress& progress, std::int64_t amount);
void progress_finish(Progress& progress);  // clears the bar's line

// Calls work(begin, end) over [0, count) in chunks handed out to `threads`
// threads as they become free, advancing progress by each chunk.
void parallel_for(std::int64_t count, std::int64_t chunk, int threads, Progress& progress,
                  const std::function<void(std::int64_t begin, std::int64_t end)>& work);

int default_threads();

// ---- Sweeps over start values (sweep.cpp) ----------------------------------

struct SweepRow {
    double start;
    std::int32_t steps;
    bool stopped;
    Root root;
    double final_x, final_error;
};

// count values evenly spaced from `from` to `to`, both included.
std::vector<double> sweep_starts(double from, double to, std::int64_t count);
std::vector<SweepRow> run_sweep(std::span<const double> starts, Settings settings, int threads,
                                Progress& progress);
void append_sweep_header(std::string& out, Format format);
void append_sweep_row(std::string& out, Format format, const SweepRow& row);

// ---- Error curves (reports.cpp) --------------------------------------------

struct ErrorSeries {
    double start;
    newton::Method method;
    std::vector<double> errors;  // abs_error of each row
};

ErrorSeries error_series(double start, Settings settings);
const char* method_name(newton::Method method);
void append_errors_csv(std::string& out, std::span<const ErrorSeries> series);

// ---- Basins in the complex plane (basins.cpp) ------------------------------

struct BasinGrid {
    double re_min = -4, re_max = 4, im_min = -4, im_max = 4;
    int width = 1024, height = 1024;
    int max_steps = 100;
};

// Row 0 is the top (largest imaginary part), column 0 the left (smallest
// real part); both ends of each range are on the grid.
double grid_re(const BasinGrid& grid, int column);
double grid_im(const BasinGrid& grid, int row);

// Newton's method in double complex arithmetic from every pixel until it is
// within 1e-3 of 1 or -2 or max_steps have been taken.
struct BasinMap {
    BasinGrid grid;
    std::vector<Root> roots;            // row-major
    std::vector<std::uint16_t> steps;   // steps taken to reach the root
};

constexpr int MAX_BASIN_STEPS = 65535;
constexpr int MAX_BASIN_SIDE = 16384;

BasinMap compute_basins(const BasinGrid& grid, int threads, Progress& progress);

struct BasinCounts {
    std::int64_t one = 0, minus_two = 0, none = 0;
};
BasinCounts count_basins(const BasinMap& map);

// ---- Pictures (picture.cpp, chart.cpp, figures.cpp) ------------------------

enum class PictureKind { png, svg, pdf };

// From the file name's extension, in any letter case.
std::optional<PictureKind> picture_kind(std::string_view path);

// Draws one picture of width x height (pixels for PNG, points for SVG and
// PDF) into a temporary file beside path, then renames it to path; nothing
// is left behind on failure.  Returns 0 or an errno value.
int write_picture(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw);

// The same temporary file and rename for text: 0 or an errno value.
int write_text_file(const std::string& path, std::string_view text);

// One SVG document of width x height points drawn into svg: 0 or an errno value.
int svg_text(int width, int height, const std::function<void(cairo_t*)>& draw, std::string& svg);

// Cairo's and fontconfig's caches, released so that leak checks see none.
void release_drawing_caches();

struct Rgb {
    double r, g, b;
};

enum class SeriesStyle { lines, dots };

struct Series {
    std::string label;
    Rgb colour;
    SeriesStyle style = SeriesStyle::lines;
    bool dashed = false;
    std::vector<double> x, y;  // points with a non-finite coordinate (or y <= 0 on a log axis) are gaps
};

// A vertical line across the plot at x.
struct Mark {
    double x;
    Rgb colour;
    bool dashed;
    std::string label;
};

struct Chart {
    std::string title, x_label, y_label;
    bool log_y = false;
    std::vector<Series> series;
    std::vector<Mark> marks;
};

constexpr int CHART_WIDTH = 960;
constexpr int CHART_HEIGHT = 600;

void draw_chart(cairo_t* cr, const Chart& chart, double width, double height);

Chart sweep_chart(std::span<const SweepRow> rows, Settings settings);
Chart errors_chart(std::span<const ErrorSeries> series, Settings settings);

Rgb basin_colour(Root root, int steps, int max_steps);
void draw_basins(cairo_t* cr, const BasinMap& map);

// ---- The lesson page (verdict.cpp, page.cpp, lesson.cpp) -------------------

// How a run ended, with what a student needs to be told why.
enum class VerdictKind { converged, cycle, diverged, left_domain, overflow, stalled, max_steps };

struct Verdict {
    VerdictKind kind = VerdictKind::converged;
    std::string method;                      // newton, multiple, modified, halley, secant, steffensen
    std::int32_t steps = 0;                  // the steps taken
    std::string root;                        // converged, or stalled on a root: the root as text
    int multiplicity = 1;                    // of that root
    std::optional<double> order;             // converged: the order before the error met its floor
    std::optional<double> rate;              // converged: e[n+1]/e[n], when measured
    std::optional<double> floor;             // converged: the error rounding left; 0 when exact
    std::optional<std::int32_t> floor_step;  // where the error reached the floor, when known
    double epsilon = 0;                      // unit roundoff of the arithmetic f is evaluated in
    std::int32_t event_step = 0;             // cycle: its first step; otherwise the step it happened at
    std::vector<std::string> cycle;          // cycle: its points in order
};

// One paragraph in plain words, e.g. "Newton's method converges to the root
// -2 in 37 steps. The root has multiplicity 3, so ..."
std::string verdict_sentence(const Verdict& verdict);

// The page's content, as text and finished pictures, whatever computed it.
struct PageRow {
    std::string step, x, error, rate, order;
};

struct PageRun {
    std::string start, method, arithmetic;  // as the reader names them
    std::string verdict;                    // verdict_sentence
    std::vector<PageRow> first_rows, last_rows;
    std::int32_t hidden_rows = 0;           // between the two; last_rows is empty when 0
};

struct PagePicture {
    std::string svg;      // one SVG document, as svg_text makes it
    std::string alt;      // the picture in words, for a reader who cannot see it
    std::string caption;  // the line under it: what it shows
};

struct Page {
    std::string function, first_derivative, second_derivative, newton_map;
    std::vector<PageRun> runs;
    PagePicture errors, sweep, basins;
};

// One self-contained HTML document: styles inline, pictures inline, a
// content policy that refuses any load from outside it.
std::string page_html(const Page& page);

struct ReportOptions {
    std::vector<double> starts;
    newton::Arithmetic arithmetic = newton::Arithmetic::extended;
    std::vector<newton::Method> methods;
    int threads = 1;
    std::string html;  // the page's file
};

// The page of the study's quartic: its runs from each start with each
// method, their error curves, a sweep and the basin map around the roots.
// Returns 0 or an errno value (a picture that could not be drawn).
int quartic_page(const ReportOptions& options, Page& page);

// ---- The commands (commands.cpp) -------------------------------------------
// Each writes its table to standard output and its picture to a file, and
// returns the exit status: 0, or 1 when the output could not be written.

struct TableOptions {
    double start = 0;
    Settings settings;
    Format format = Format::text;
};

struct SweepOptions {
    double from = 0, to = 0;
    std::int64_t count = 1001;
    Settings settings;
    Format format = Format::text;
    std::string plot;  // empty: no picture
    int threads = 1;
};

struct ErrorsOptions {
    std::vector<double> starts;
    newton::Arithmetic arithmetic = newton::Arithmetic::extended;
    std::vector<newton::Method> methods;
    std::string plot;  // empty: the data as CSV on standard output
};

struct BasinsOptions {
    BasinGrid grid;
    int threads = 1;
    std::string image;
};

int table_command(const TableOptions& options);
int sweep_command(const SweepOptions& options);
int errors_command(const ErrorsOptions& options);
int basins_command(const BasinsOptions& options);
int report_command(const ReportOptions& options);

}  // namespace explore
