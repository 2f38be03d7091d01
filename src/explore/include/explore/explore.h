// newton-explore: what the study's table hides, shown as full values, the
// convergence order, sweeps over start values, error curves, the basins
// of the two roots in the complex plane, and a lesson page of them all.
//
// Plain functions over plain records; the command line lives in main.cpp.
// Failures are status numbers (0 for success, otherwise an errno value).
#pragma once

#include <atomic>
#include <chrono>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expression/expression.h"
#include "methods/methods.h"
#include "study/study.h"

typedef struct _cairo cairo_t;

namespace explore {

// ---- The function studied (subject.cpp) ------------------------------------

// The study's quartic, or a function typed with --f.  Both carry the parsed
// expression with its derivatives (for printing and for block evaluation) and
// a Function that evaluates them in every arithmetic; the quartic's is the
// methods layer's, which computes exactly as the study does.
struct Subject {
    std::string text;  // as typed, or the quartic written out
    bool typed = false;
    expression::Derivatives derivatives;
    std::shared_ptr<const scalars::Function> function;
};

Subject study_subject();
// Parses text; on a parse error returns 2 with error holding the message,
// the text and a caret under the offending column, one per line.
int make_subject(std::string_view text, Subject& subject, std::string& error);
// An expression as expression::print writes it, or a note that it is too long to print.
std::string printed(const expression::Expression& e);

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

std::vector<TraceRow> trace_rows(const newton::Study& study);

// Whether a run is one the study itself makes: the study's quartic with
// Newton's or the multiple-root method in extended or double arithmetic,
// under the study's stop rule.  Its table then shows the study's arrays.
bool is_study_run(const Subject& subject, const methods::Options& options);
// The study's settings for such a run.
Settings study_settings(const methods::Options& options);

// ---- Text and CSV (table_text.cpp, reports.cpp) ----------------------------

enum class Format { text, csv, json };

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
Cell short_number_cell(double value);  // 6 significant digits, for the text tables
Cell integer_cell(std::int64_t value);
Cell text_cell(std::string_view text);
Cell empty_cell();

void append_header(std::string& out, Format format, std::span<const Column> columns);
void append_row(std::string& out, Format format, std::span<const Column> columns, std::span<const Cell> cells);

// The table of one study, then the run's verdict in words ("# " in front
// of it in CSV).  Text and CSV only.
void append_trace(std::string& out, Format format, std::span<const TraceRow> rows, const methods::Verdict& verdict);
// The table of any run: step, x, f, abs_error, rate, order, then the verdict.
void append_run_table(std::string& out, Format format, const methods::Run& run);

// The table as one JSON document: the function and its derivatives as text,
// the method and arithmetic, every step (x, f, abs_error, rate, order; the
// study's ratio too when the rows are the study's) and the verdict, with
// non-finite numbers as the strings "nan", "inf" and "-inf".  study_rows is
// empty unless the rows are the study's.
std::string table_json(const Subject& subject, const methods::Options& options, double start, const methods::Run& run,
                       std::span<const TraceRow> study_rows);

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

// The bar's text for a terminal `columns` wide, three shorter so that
// neither it nor an echoed "^C" wraps: "[####....]  42%  0:13 left", the time only when estimated,
// the bar narrower or left out in a narrow terminal.
std::string progress_line(double fraction, std::optional<double> seconds_left, int columns);

// Calls work(begin, end) over [0, count) in chunks handed out to `threads`
// threads as they become free, advancing progress by each chunk.
void parallel_for(std::int64_t count, std::int64_t chunk, int threads, Progress& progress,
                  const std::function<void(std::int64_t begin, std::int64_t end)>& work);

int default_threads();

// ---- Sweeps over start values (sweep.cpp) ----------------------------------

struct SweepRow {
    double start;
    std::int32_t steps;
    methods::Outcome outcome;
    std::int32_t root;  // index into Sweep::roots; -1 for none reached
    double final_x;     // the last iterate (not finite after a 0/0 step)
    std::optional<double> final_error;  // |last finite iterate - root reached|
};

// Every start's row, the roots the starts reached (ascending, each refined
// once in MPFR from its cluster of final values) and how many reached each.
struct Sweep {
    std::vector<SweepRow> rows;
    std::vector<double> roots;
    std::vector<std::int64_t> counts;  // per root, then the starts that reached none
};

constexpr std::int64_t MAX_SWEEP_COUNT = 100'000'000;

// count values evenly spaced from `from` to `to`, both included; where the
// ends are short decimals, each value is the double nearest the exact
// decimal (-4 to 4 by 41 gives 0.2, not 0.20000000000000018).
std::vector<double> sweep_starts(double from, double to, std::int64_t count);
// One quick run per start (methods::run_quick) on `threads` threads; in the
// mpfr arithmetic, whose precision is one setting for the whole process, on
// one.  A start that stalled on an exact zero of f counts as reaching it.
// A typed function in Newton's method and the double arithmetic runs over
// blocks of starts through the expression's tape, with the same rows.
Sweep run_sweep(const Subject& subject, std::span<const double> starts, const methods::Options& options, int threads,
                Progress& progress);
// Text and CSV.
void append_sweep_header(std::string& out, Format format);
void append_sweep_row(std::string& out, Format format, const Sweep& sweep, const SweepRow& row);
// After the text table: "starts per root: -2 562, 1 437, none 2".
void append_sweep_counts(std::string& out, const Sweep& sweep);
// JSON, in pieces so that a million rows are never held as one document:
// the head (function, method, arithmetic), each start, then the roots with
// their counts.
std::string sweep_json_head(const Subject& subject, const methods::Options& options);
void append_sweep_json_row(std::string& out, const Sweep& sweep, const SweepRow& row, bool first);
std::string sweep_json_tail(const Sweep& sweep);

// ---- Error curves (reports.cpp) --------------------------------------------

struct ErrorSeries {
    double start;
    methods::Method method;
    methods::Arithmetic arithmetic;
    std::vector<double> errors;  // from the reference root; NaN where there is none
    methods::Verdict verdict;
};

// The longest run of at least five steps over which the error shrinks by a
// steady factor (consecutive rates within 1%): linear convergence, with
// rate (errors[last] / errors[first])^(1 / (last - first)).
struct RateFit {
    std::size_t first, last;
    double rate;
};
std::optional<RateFit> fit_linear_rate(std::span<const double> errors);

// The errors of a run from start under options.
ErrorSeries error_series(const methods::Run& run, double start, const methods::Options& options);
// The unit roundoff of the arithmetic f is evaluated in (80 bits for the
// extended model), which sets the floor eps^(1/m) near a root of multiplicity m.
double evaluation_epsilon(methods::Arithmetic arithmetic);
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

// A root-finding method in double complex arithmetic from every pixel.  The
// study's quartic by Newton's method has a kernel of its own, which stops a
// pixel within 1e-3 of 1 or -2; any other function or method evaluates f, f'
// (and f'') from an expression tape and stops a pixel once its step is below
// BASIN_STEP_TOLERANCE of max(|Re z|, |Im z|, the pixel spacing), or when it
// is not a number.  The roots are then found by clustering the points the
// pixels stopped at: points a relative 1e-3 apart are one cluster, each
// cluster's point is refined by the multiple-root method and kept only when
// f is zero there to rounding, and clusters that refine to the same root
// merge.  A pixel that stopped nowhere near a root, or took max_steps,
// belongs to none.
struct BasinMap {
    BasinGrid grid;
    // The study's quartic: 1 then -2; any other: by real part, then
    // imaginary part, those in the range first.
    std::vector<std::complex<double>> roots;
    std::vector<std::uint16_t> root;    // per pixel, row-major: an index into roots, or NO_BASIN_ROOT
    std::vector<std::uint16_t> steps;   // steps taken to reach the root
};

constexpr std::uint16_t NO_BASIN_ROOT = 0xFFFF;
// More distinct stopping places than this are not told apart: their pixels show no root.
constexpr std::size_t MAX_BASIN_CLUSTERS = NO_BASIN_ROOT;
constexpr double BASIN_STEP_TOLERANCE = 1e-4;
constexpr int MAX_BASIN_STEPS = 65535;
constexpr int MAX_BASIN_SIDE = 16384;

// The methods a basin map can use: newton, multiple, modified (x - M f/f'
// with M = multiplicity > 0) and halley; secant and steffensen need a second
// point or a real shift and are refused.
bool basin_method_supported(methods::Method method);

BasinMap compute_basins(const BasinGrid& grid, const Subject& subject, methods::Method method, double multiplicity,
                        int threads, Progress& progress);

struct BasinCounts {
    std::vector<std::int64_t> per_root;  // per_root[i]: the pixels of map.roots[i]
    std::int64_t none = 0;
};
BasinCounts count_basins(const BasinMap& map);

// A root as the legend and the counts print it: "-0.5 + 0.866025i".
std::string basin_root_text(std::complex<double> root);

// "pixels: root 1 N, root -2 N, none N" with a newline.
std::string basin_counts_line(const BasinMap& map);

// ---- Pictures (picture.cpp, chart.cpp, figures.cpp) ------------------------

enum class PictureKind { png, svg, pdf };

// From the file name's extension, in any letter case.
std::optional<PictureKind> picture_kind(std::string_view path);

// A picture (or a page) is made in two steps: create_picture makes its temporary file
// beside path (so that a place where it cannot be made fails before any
// computation), complete_picture draws width x height (pixels for PNG,
// points for SVG and PDF) into it and renames it to path.  Nothing is left
// behind on failure, by discard_picture, or when the run is interrupted
// (see undo_on_interrupt), which holds on to the file's temporary name:
// the record stays in place from create to complete or discard.  Each
// returns 0 or an errno value.
struct PictureFile {
    std::string path, temporary;
    int fd = -1;
    int error = 0;  // the first failed write's errno
};
int create_picture(const std::string& path, PictureFile& file);
int complete_picture(PictureFile& file, int width, int height, const std::function<void(cairo_t*)>& draw);
void discard_picture(PictureFile& file);

// Both steps at once.
int write_picture(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw);

// The second step for a text file (a page) made by create_picture.
int complete_text_file(PictureFile& file, std::string_view text);

// From now on SIGINT, SIGTERM and SIGHUP clear the progress bar and remove
// a picture's temporary file before ending the run as they would have.
void undo_on_interrupt();

// One SVG document of width x height points drawn into svg: 0 or an errno value.
int svg_text(int width, int height, const std::function<void(cairo_t*)>& draw, std::string& svg);

// Cairo's and fontconfig's caches, released so that leak checks see none.
void release_drawing_caches();

struct Rgb {
    double r, g, b;
};

enum class SeriesStyle { lines, dots };
enum class LineStyle { solid, dashed, dotted, dash_dot };
enum class MarkerShape { circle, square, triangle, diamond };

struct Series {
    std::string label;
    Rgb colour;
    SeriesStyle style = SeriesStyle::lines;
    LineStyle line = LineStyle::solid;
    MarkerShape marker = MarkerShape::circle;
    // Points with a non-finite coordinate (or y <= 0 on a log axis) are gaps;
    // a curve's first y exactly 0 on a log axis gets a mark on the bottom edge.
    std::vector<double> x, y;
};

// A vertical line across the plot at x.
struct Mark {
    double x;
    Rgb colour;
    bool dashed;
    std::string label;
};

// A reference line from (x0, y0) to (x1, y1), under the series: a wide
// translucent band (a fit along a curve) or a dotted line (a level);
// explained by its label in the legend.
struct Guide {
    double x0, y0, x1, y1;
    Rgb colour;
    bool band;
    std::string label;
};

struct Chart {
    std::string title, x_label, y_label;
    bool log_y = false;
    std::vector<Series> series;
    std::vector<Mark> marks;
    std::vector<Guide> guides;
};

constexpr int CHART_WIDTH = 960;
constexpr int CHART_HEIGHT = 600;
constexpr int MIN_CHART_SIDE = 400;
constexpr int MAX_CHART_SIDE = 10000;

// Said in the picture (and by the commands on standard error) when no
// series has a point to draw.
constexpr const char* NOTHING_TO_DRAW = "nothing to draw: no point is finite (and above 0 on a log axis)";
bool chart_has_points(const Chart& chart);

// The legend goes inside the plot where it covers no data, else beside it;
// the marks' labels never overlap.  width and height in the surface's units.
void draw_chart(cairo_t* cr, const Chart& chart, double width, double height);

// "Newton's method", "the multiple-root method", ...: a method as the
// pictures and the page name it.
std::string method_words(methods::Method method);

Chart sweep_chart(const Sweep& sweep, const Subject& subject, const methods::Options& options);
// Colours, markers and line styles keep every series apart: colour by
// start, marker shape past the palette, dashed for the multiple-root
// method.  With guides, each linear curve's fitted rate as a line and the
// error floor eps^(1/m) of each multiple root reached, m its multiplicity.
Chart errors_chart(std::span<const ErrorSeries> series, bool guides = false);

// What a basin map's colours mean: each root's value and colour (pixel
// root index i is roots[i]), the colour of no root, and the title.
struct BasinRoot {
    std::complex<double> value;
    Rgb colour;
};
struct BasinKey {
    std::string title;             // function, method and range
    std::vector<BasinRoot> roots;
    Rgb no_root;                   // met no root within max_steps
    int max_steps;
};

// The key of a map: its roots in the palette's colours in the map's order
// (the quartic's 1 blue and -2 orange), black for none, the title naming
// the function, the method and the range.
BasinKey basin_key(const BasinMap& map, const Subject& subject, methods::Method method, double multiplicity);
// The i-th of eight colours that stay apart, repeating past eight.
Rgb basin_palette_colour(std::size_t index);
// The same colour in words, for alt text.
const char* basin_palette_name(std::size_t index);

// A root's colour shaded by the steps taken: pale for few, dark for many,
// the same for any step limit (full darkness from BASIN_SHADE_STEPS on).
constexpr double BASIN_SHADE_STEPS = 100;
Rgb basin_colour(Rgb root_colour, int steps);

// The bare map: one pixel per start at the origin, map.grid's size.
void draw_basins(cairo_t* cr, const BasinMap& map, const BasinKey& key);

// The map with axes (Re, Im), title, legend, a marker at each root in the
// range and the key of the shading, in a picture of basin_figure_size.
struct BasinFigureSize {
    int width, height;
};
BasinFigureSize basin_figure_size(const BasinGrid& grid, const BasinKey& key);
// The legend lists the first MAX_LEGEND_ROOTS roots, then how many more.
constexpr std::size_t MAX_LEGEND_ROOTS = 16;
void draw_basin_figure(cairo_t* cr, const BasinMap& map, const BasinKey& key, BasinFigureSize size);

// ---- The lesson page (verdict.cpp, page.cpp, lesson.cpp) -------------------

// One paragraph in plain words, e.g. "Newton's method converges to the root
// -2 in 37 steps. The root has multiplicity 3, so ...": the run's verdict,
// its floor explained by the precision of the run's arithmetic.
std::string verdict_sentence(const methods::Verdict& verdict, methods::Arithmetic arithmetic);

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
    Subject subject = study_subject();
    methods::Options options;  // the arithmetic and stop rule; its method is the first of `methods`
    std::vector<methods::Method> methods;
    int threads = 1;
    std::string html;  // the page's file
};

// The page of the function: its runs from each start with each method, their
// error curves, a sweep and the basin map around the roots.
// Returns 0 or an errno value (a picture that could not be drawn).
int lesson_page(const ReportOptions& options, Page& page);

// ---- The commands (commands.cpp) -------------------------------------------
// Each writes its table to standard output and its picture to a file, and
// returns the exit status: 0, or 1 when the output could not be written.

struct TableOptions {
    double start = 0;
    Subject subject = study_subject();
    methods::Options options;
    Format format = Format::text;
};

struct SweepOptions {
    double from = 0, to = 0;
    std::int64_t count = 1001;
    Subject subject = study_subject();
    methods::Options options;
    Format format = Format::text;
    std::string plot;  // empty: no picture
    int width = CHART_WIDTH, height = CHART_HEIGHT;
    int threads = 1;
};

struct ErrorsOptions {
    std::vector<double> starts;
    Subject subject = study_subject();
    methods::Options options;  // the stop rule and the modified and secant methods' settings
    std::vector<methods::Method> methods;
    std::vector<methods::Arithmetic> arithmetics;
    std::string plot;  // empty: the data as CSV on standard output
    bool guides = false;  // the fitted rates and the error floors
    int width = CHART_WIDTH, height = CHART_HEIGHT;
};

struct BasinsOptions {
    BasinGrid grid;
    Subject subject = study_subject();
    methods::Method method = methods::Method::newton;
    double multiplicity = 1;  // of the modified method
    int threads = 1;
    std::string image;
    bool plain = false;  // the map alone, one pixel per start
};

// f, f', f'', the Newton map and the multiple-root map, one per line.
int function_command(const Subject& subject);
int table_command(const TableOptions& options);
int sweep_command(const SweepOptions& options);
int errors_command(const ErrorsOptions& options);
int basins_command(const BasinsOptions& options);
int report_command(const ReportOptions& options);

}  // namespace explore
