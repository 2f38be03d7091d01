// The lesson page of a function, filled from what the explorer computes:
// each run's table and verdict, the error curves, a sweep and the basin map
// around the roots.
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "explore/explore.h"

namespace explore {

namespace {

// Both ends are included, so 1001 starts split the stretch into 1000 equal intervals.
constexpr std::int64_t SWEEP_COUNT = 1001;
// Starts farther out than this set no stretch: a spread of 1 beyond them
// would be lost in their rounding.
constexpr double FARTHEST_START = 1e6;
// The lesson's basin map is 480 by 480 pixels; a pixel that has not stopped within 100 steps
// counts as reaching no root.
constexpr int BASIN_SIDE = 480;
constexpr int BASIN_STEPS = 100;
// A run longer than SHOWN_FIRST + SHOWN_LAST + 1 steps shows only its first three and last three
// rows.
constexpr std::size_t SHOWN_FIRST = 3, SHOWN_LAST = 3;
// Smaller than a chart file: the page scales its charts to the column, and
// on a phone the labels of a smaller drawing come out larger.
constexpr int PAGE_CHART_WIDTH = 720, PAGE_CHART_HEIGHT = 480;

// The stretch the sweep and the basin map cover: one spread of the roots
// beyond the lowest and the highest (at least 1), so that every basin and
// the boundaries between them show.
struct Around {
    double from, to;
};

// The stretch adds the roots' spread, at least 1, at each end. Example: roots -2 and 1 give spread
// 3 and the stretch -5 to 4, while a single root 1 gives 0 to 2. lesson_page's fallbacks make
// lowest <= highest hold here.
Around around_roots(double lowest, double highest) {
    assert(lowest <= highest);
    const double spread = std::fmax(highest - lowest, 1.0);
    return {lowest - spread, highest + spread};
}

// The shortest decimal that reads back as the same double, nan and inf included, through
// number_cell.
std::string shortest(double value) {
    const Cell cell = number_cell(value);
    return std::string(cell.text, static_cast<std::size_t>(cell.length));
}

// precision significant digits in general form, e.g. 0.000123456 at 2 gives 0.00012; 32 characters
// hold any double in that form.
std::string digits(double value, int precision) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    assert(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

// An absent value becomes an empty string, so its cell on the page is left blank.
std::string optional_digits(const std::optional<double>& value, int precision) {
    return value ? digits(*value, precision) : std::string();
}

// x in full, since the digits that settle are the lesson; the rest to a few.
PageRow page_row(std::size_t step, double x, std::optional<double> error, std::optional<double> rate,
                 std::optional<double> order) {
    // x is shown in full because the settling digits are what the reader watches; error and rate
    // use six significant digits and order three.
    return PageRow{std::to_string(step), shortest(x), optional_digits(error, 6), optional_digits(rate, 6),
                   optional_digits(order, 3)};
}

// Every kind except MPFR returns inside the switch. MPFR falls through to the line after it, which
// names the run's precision in bits.
std::string arithmetic_words(methods::Arithmetic arithmetic) {
    switch (arithmetic.kind) {
        case methods::ArithmeticKind::extended: return "extended arithmetic (f in 80 bits, iterates in double)";
        case methods::ArithmeticKind::double_precision: return "double arithmetic";
        case methods::ArithmeticKind::single: return "float arithmetic";
        case methods::ArithmeticKind::long_double: return "80-bit long double arithmetic";
        case methods::ArithmeticKind::quad: return "quad (128-bit) arithmetic";
        case methods::ArithmeticKind::mpfr: break;
    }
    return "MPFR arithmetic at " + std::to_string(arithmetic.mpfr_bits) + " bits";
}

// The method's words are capitalised because they begin a sentence, e.g. "the multiple-root
// method" becomes "The multiple-root method".
PageRun page_run(const methods::Run& run, double start, const methods::Options& options) {
    PageRun page{shortest(start), method_words(options.method), arithmetic_words(options.arithmetic),
                 verdict_sentence(run.verdict, options.arithmetic), {}, {}, 0};
    page.method[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(page.method[0])));
    const std::size_t count = run.steps.size();
    const auto row = [&](std::size_t i) {
        const methods::Step& step = run.steps[i];
        return page_row(i, step.x, step.error, step.rate, step.order);
    };
    // Seven steps or fewer are shown whole, so any hidden stretch is at least two rows. Example:
    // eight steps give rows 0 to 2, then 5 to 7, with hidden_rows 2.
    const bool whole = count <= SHOWN_FIRST + SHOWN_LAST + 1;
    const std::size_t first = whole ? count : SHOWN_FIRST;
    for (std::size_t i = 0; i < first; ++i) page.first_rows.push_back(row(i));
    if (!whole) {
        for (std::size_t i = count - SHOWN_LAST; i < count; ++i) page.last_rows.push_back(row(i));
        page.hidden_rows = static_cast<std::int32_t>(count - SHOWN_FIRST - SHOWN_LAST);
    }
    return page;
}

// Charts are drawn at the page's own size, not the file charts' size, and the result is svg_text's
// status.
int chart_picture(const Chart& chart, PagePicture& picture) {
    return svg_text(PAGE_CHART_WIDTH, PAGE_CHART_HEIGHT,
                    [&](cairo_t* cr) { draw_chart(cr, chart, PAGE_CHART_WIDTH, PAGE_CHART_HEIGHT); }, picture.svg);
}

// For each run, the alt text gives its first error that is a number and its last error.
// errors.size() - 1 is the step count because entry 0 is the start.
std::string errors_alt(std::span<const ErrorSeries> series) {
    std::string alt = "Absolute error against the step, on a logarithmic axis:";
    for (const ErrorSeries& s : series) {
        // The address test picks out the first series, which gets no semicolon before it.
        alt += (&s == series.data() ? " from " : "; from ") + shortest(s.start) + " with " + method_words(s.method);
        const auto first = std::find_if(s.errors.begin(), s.errors.end(), [](double e) { return !std::isnan(e); });
        if (first == s.errors.end()) {
            alt += ", no root is reached, so there is no error to draw";
            continue;
        }
        alt += ", the error goes from " + digits(*first, 2) + " to " + digits(s.errors.back(), 2) + " in " +
               std::to_string(s.errors.size() - 1) + " steps";
    }
    return alt + ".";
}

// The first and last rows give the stretch, so the sweep must have at least one row. The loop runs
// once past the roots for the starts that reached none, and each pass scans every row for the
// fewest and most steps.
std::string sweep_alt(const Sweep& sweep) {
    std::string alt = "Steps taken against the start value, for " + std::to_string(sweep.rows.size()) +
                      " starts from " + shortest(sweep.rows.front().start) + " to " + shortest(sweep.rows.back().start) + ":";
    for (std::size_t i = 0; i <= sweep.roots.size(); ++i) {
        if (sweep.counts[i] == 0) continue;
        // -1 matches SweepRow::root for the starts that reached no root.
        const auto index = i < sweep.roots.size() ? static_cast<std::int32_t>(i) : -1;
        std::int32_t fewest = INT32_MAX, most = 0;
        for (const SweepRow& row : sweep.rows)
            if (row.root == index) {
                fewest = std::min(fewest, row.steps);
                most = std::max(most, row.steps);
            }
        alt += i == 0 ? " " : "; ";
        alt += std::to_string(sweep.counts[i]) + (index < 0 ? " reach no root" : " reach " + shortest(sweep.roots[i])) +
               ", in " + std::to_string(fewest) + " to " + std::to_string(most) + " steps";
    }
    return alt + ".";
}

// Three significant digits, e.g. 562 of 1001 gives 56.1%.
std::string percent(std::int64_t part, std::int64_t whole) { return digits(100.0 * part / whole, 3) + "%"; }

// Each root is named by the palette colour at its own index, the order basin_key gives the map's
// roots. all is every pixel, so the percentages add up to about 100.
std::string basins_alt(const BasinMap& map, const std::string& method) {
    const BasinCounts counts = count_basins(map);
    std::int64_t all = counts.none;
    for (const std::int64_t count : counts.per_root) all += count;
    const BasinGrid& g = map.grid;
    std::string alt = "Basin map of " + method + " for complex starts with real part from " + shortest(g.re_min) +
                      " to " + shortest(g.re_max) + " and imaginary part from " + shortest(g.im_min) + " to " +
                      shortest(g.im_max) + ":";
    for (std::size_t i = 0; i < map.roots.size(); ++i)
        alt += std::string(i == 0 ? " " : "; ") + basin_palette_name(i) + " where it reaches " +
               basin_root_text(map.roots[i]) + " (" + percent(counts.per_root[i], all) + " of the starts)";
    return alt + (map.roots.empty() ? " " : "; ") + "black where it reaches no root in " +
           std::to_string(g.max_steps) + " steps (" + percent(counts.none, all) +
           "); pale where few steps are needed, dark where many.";
}

}  // namespace

// There must be at least one start and one method. A typed function is printed from its parsed
// derivatives; the study's quartic is written out in factored form instead.
int lesson_page(const ReportOptions& options, Page& page) {
    assert(!options.starts.empty() && !options.methods.empty());
    const Subject& subject = options.subject;
    if (subject.typed) {
        page.function = subject.text;
        page.first_derivative = printed(subject.derivatives.df);
        page.second_derivative = printed(subject.derivatives.d2f);
        page.newton_map = printed(expression::newton_map(subject.derivatives));
    } else {
        page.function = "x^4 + 5x^3 + 6x^2 - 4x - 8 = (x - 1)(x + 2)^3";
        page.first_derivative = "4x^3 + 15x^2 + 12x - 4 = (x + 2)^2 (4x - 1)";
        page.second_derivative = "12x^2 + 30x + 12 = 6(x + 2)(2x + 1)";
        page.newton_map = "x - f(x)/f'(x) = (3x^2 - 2x + 2)/(4x - 1), for x ≠ -2";
    }

    // One error series per run, in the same order as page.runs: each start, then each method from
    // it.
    std::vector<ErrorSeries> series;
    page.runs.clear();
    // The roots the runs reached, or the starts when they reached none, set
    // the stretch the sweep and the basin map cover.
    double lowest = INFINITY, highest = -INFINITY;
    for (const double start : options.starts)
        for (const methods::Method method : options.methods) {
            methods::Options run_options = options.options;
            run_options.method = method;
            const methods::Run run = methods::run(*subject.function, start, run_options);
            page.runs.push_back(page_run(run, start, run_options));
            // Only a run that converged or reached a root widens the stretch, so a run that ended
            // elsewhere does not stretch the pictures toward it.
            if (run.verdict.root && (run.verdict.outcome == methods::Outcome::converged || run.verdict.reached_root)) {
                lowest = std::fmin(lowest, *run.verdict.root);
                highest = std::fmax(highest, *run.verdict.root);
            }
            series.push_back(error_series(run, start, run_options));
        }
    // The quartic's known roots are always included, so both 1 and -2 lie inside the stretch even
    // when no run reached one of them.
    if (!subject.typed)
        for (const newton::KnownRoot& root : newton::QUARTIC_ROOTS) {
            lowest = std::fmin(lowest, root.value);
            highest = std::fmax(highest, root.value);
        }
    // No root reached: around the starts of a size a sweep can resolve.
    if (!(lowest <= highest)) {
        // The negated test also skips a NaN start, along with any start beyond FARTHEST_START.
        for (const double start : options.starts) {
            if (!(std::fabs(start) <= FARTHEST_START)) continue;
            lowest = std::fmin(lowest, start);
            highest = std::fmax(highest, start);
        }
    }
    // With nothing to go on, lowest -1 and highest 1 give the stretch -3 to 3.
    if (!(lowest <= highest)) {
        lowest = -1;
        highest = 1;
    }
    // The sweep and the basin map use only the first method, with the shared arithmetic and stop
    // rule.
    methods::Options first = options.options;
    first.method = options.methods.front();

    page.errors.alt = errors_alt(series);
    page.errors.caption =
        "The distance from the root at each step, on a logarithmic axis: a straight line falling is linear "
        "convergence, a curve bending ever more steeply down is quadratic, and where a curve levels off rounding "
        "has stopped it.";
    // With no finite error to draw, the caption says why and the page gets no errors picture; a
    // failed drawing ends the page with its errno.
    const Chart errors = errors_chart(series, true);
    if (!chart_has_points(errors)) {
        page.errors.caption = "No run reached a root, so there is no error to measure: the verdicts above say where "
                              "each run went instead.";
    } else if (const int error = chart_picture(errors, page.errors); error != 0) {
        return error;
    }

    const Around around = around_roots(lowest, highest);
    // A default Progress is not enabled, so the page's sweep and basin map draw no bar.
    Progress quiet{};
    const Sweep sweep =
        run_sweep(subject, sweep_starts(around.from, around.to, SWEEP_COUNT), first, options.threads, quiet);
    page.sweep.alt = sweep_alt(sweep);
    page.sweep.caption = "How many steps " + method_words(first.method) + " takes from each of " +
                         std::to_string(SWEEP_COUNT) + " start values between " + shortest(around.from) + " and " +
                         shortest(around.to) + ", coloured by the root it reaches; the vertical lines mark the roots" +
                         (subject.typed ? "." : " and the critical point 0.25, where f' = 0.");
    if (const int error = chart_picture(sweep_chart(sweep, subject, first), page.sweep); error != 0) return error;
    // Newton's method, or the run's own method where a map can show it.
    const methods::Method basin_method = basin_method_supported(first.method) ? first.method : methods::Method::newton;
    // A square centred on the real axis.
    const double half_height = (around.to - around.from) / 2;
    // The square's side equals the stretch, e.g. -5 to 4 across and -4.5 to 4.5 up.
    const BasinGrid grid{around.from, around.to, -half_height, half_height,
                         BASIN_SIDE, BASIN_SIDE, BASIN_STEPS};
    // multiplicity matters only to the modified method.
    const BasinMap map = compute_basins(grid, subject, basin_method, first.multiplicity, options.threads, quiet);
    page.basins.alt = basins_alt(map, method_words(basin_method));
    page.basins.caption =
        "Where " + method_words(basin_method) + " goes from each complex start x + iy (x across, y up, from " +
        shortest(grid.re_min) + " to " + shortest(grid.re_max) + " and " + shortest(grid.im_min) + " to " +
        shortest(grid.im_max) + "): the colour is the root reached (see the legend), pale for few steps and dark "
        "for many, black for none. The boundaries between the basins are where the starts are thrown far out.";
    const BasinKey key = basin_key(map, subject, basin_method, first.multiplicity);
    const BasinFigureSize size = basin_figure_size(grid, key);
    // The basin figure is the last picture made, so its status is the page's result: 0 once every
    // picture is drawn.
    return svg_text(size.width, size.height, [&](cairo_t* cr) { draw_basin_figure(cr, map, key, size); },
                    page.basins.svg);
}

}  // namespace explore
