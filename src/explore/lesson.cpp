// The lesson page of the study's quartic, filled from what the explorer
// computes: each run's table and verdict, the error curves, a sweep and the
// basin map around the two roots.
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "explore/explore.h"

namespace explore {

namespace {

constexpr double LOWEST_ROOT = -2.0, HIGHEST_ROOT = 1.0;
constexpr std::int64_t SWEEP_COUNT = 1001;
constexpr int BASIN_SIDE = 480;
constexpr int BASIN_STEPS = 100;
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

Around around_roots(double lowest, double highest) {
    assert(lowest <= highest);
    const double spread = std::fmax(highest - lowest, 1.0);
    return {lowest - spread, highest + spread};
}

std::string shortest(double value) {
    const Cell cell = number_cell(value);
    return std::string(cell.text, static_cast<std::size_t>(cell.length));
}

std::string digits(double value, int precision) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    assert(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

std::string optional_digits(const std::optional<double>& value, int precision) {
    return value ? digits(*value, precision) : std::string();
}

// x in full, since the digits that settle are the lesson; the rest to a few.
PageRow page_row(const TraceRow& row) {
    return PageRow{std::to_string(row.step), shortest(row.x), digits(row.abs_error, 6), optional_digits(row.rate, 6),
                   optional_digits(row.order, 3)};
}

const char* method_words(newton::Method method) {
    return method == newton::Method::newton ? "Newton's method" : "the multiple-root method";
}

const char* arithmetic_words(newton::Arithmetic arithmetic) {
    return arithmetic == newton::Arithmetic::extended ? "extended arithmetic (f in 80 bits, iterates in double)"
                                                      : "double arithmetic";
}

// What is known of the quartic: -2 is a triple root and 1 a simple one, so
// Newton's method is linear at -2 and quadratic at 1, and the multiple-root
// method quadratic at both.
Verdict quartic_verdict(std::span<const TraceRow> rows, const Summary& summary, Settings settings) {
    Verdict verdict;
    verdict.method = method_name(settings.method);
    verdict.steps = summary.steps;
    verdict.epsilon = settings.arithmetic == newton::Arithmetic::extended ? LDBL_EPSILON : DBL_EPSILON;
    if (summary.root != Root::none) {
        verdict.kind = VerdictKind::converged;
        verdict.root = root_name(summary.root);
        verdict.multiplicity = summary.root == Root::minus_two ? 3 : 1;
        verdict.order = settings.method == newton::Method::newton && verdict.multiplicity > 1 ? 1.0 : 2.0;
        verdict.floor = summary.final_error;
        return verdict;
    }
    if (!summary.stopped) {
        verdict.kind = VerdictKind::max_steps;
        return verdict;
    }
    // The stop test met on a NaN: the step after the last finite iterate
    // divided by f' = 0 (0/0 at a root) or met an f too large to hold.
    std::size_t last_finite = 0;
    assert(std::isfinite(rows[0].x));
    while (last_finite + 1 < rows.size() && std::isfinite(rows[last_finite + 1].x)) ++last_finite;
    const double x = rows[last_finite].x;
    verdict.event_step = rows[last_finite].step;
    verdict.kind = newton::DF(x) == 0.0 ? VerdictKind::stalled : VerdictKind::overflow;
    if (verdict.kind == VerdictKind::stalled && newton::F(x) == 0.0) verdict.root = shortest(x);
    return verdict;
}

PageRun page_run(double start, Settings settings) {
    const newton::Study study = run_study(start, settings);
    const std::vector<TraceRow> rows = trace_rows(study);
    const Summary summary = summarize(study, rows);
    PageRun run{shortest(start), method_words(settings.method), arithmetic_words(settings.arithmetic),
                verdict_sentence(quartic_verdict(rows, summary, settings)), {}, {}, 0};
    run.method[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(run.method[0])));
    const bool whole = rows.size() <= SHOWN_FIRST + SHOWN_LAST + 1;
    const std::size_t first = whole ? rows.size() : SHOWN_FIRST;
    for (std::size_t i = 0; i < first; ++i) run.first_rows.push_back(page_row(rows[i]));
    if (!whole) {
        for (std::size_t i = rows.size() - SHOWN_LAST; i < rows.size(); ++i) run.last_rows.push_back(page_row(rows[i]));
        run.hidden_rows = static_cast<std::int32_t>(rows.size() - SHOWN_FIRST - SHOWN_LAST);
    }
    return run;
}

int chart_picture(const Chart& chart, PagePicture& picture) {
    return svg_text(PAGE_CHART_WIDTH, PAGE_CHART_HEIGHT,
                    [&](cairo_t* cr) { draw_chart(cr, chart, PAGE_CHART_WIDTH, PAGE_CHART_HEIGHT); }, picture.svg);
}

std::string errors_alt(std::span<const ErrorSeries> series) {
    std::string alt = "Absolute error against the step, on a logarithmic axis:";
    for (const ErrorSeries& s : series) {
        alt += (&s == series.data() ? " from " : "; from ") + shortest(s.start) + " with " + method_words(s.method) +
               ", the error goes from " + digits(s.errors.front(), 2) + " to " + digits(s.errors.back(), 2) + " in " +
               std::to_string(s.errors.size() - 1) + " steps";
    }
    return alt + ".";
}

std::string sweep_alt(std::span<const SweepRow> rows) {
    struct Reached {
        Root root;
        std::int64_t count = 0;
        std::int32_t fewest = INT32_MAX, most = 0;
    } reached[] = {{Root::one}, {Root::minus_two}, {Root::none}};
    for (const SweepRow& row : rows)
        for (Reached& r : reached)
            if (r.root == row.root) {
                ++r.count;
                r.fewest = std::min(r.fewest, row.steps);
                r.most = std::max(r.most, row.steps);
            }
    std::string alt = "Steps until the stop test against the start value, for " + std::to_string(rows.size()) +
                      " starts from " + shortest(rows.front().start) + " to " + shortest(rows.back().start) + ":";
    bool first = true;
    for (const Reached& r : reached) {
        if (r.count == 0) continue;
        alt += first ? " " : "; ";
        first = false;
        alt += std::to_string(r.count) + (r.root == Root::none ? " reach no root" : " reach " + std::string(root_name(r.root))) +
               ", in " + std::to_string(r.fewest) + " to " + std::to_string(r.most) + " steps";
    }
    return alt + ".";
}

std::string percent(std::int64_t part, std::int64_t whole) { return digits(100.0 * part / whole, 3) + "%"; }

std::string basins_alt(const BasinMap& map) {
    // The quartic's map: root 0 is 1, root 1 is -2.
    const BasinCounts counts = count_basins(map);
    const std::int64_t one = counts.per_root[0], minus_two = counts.per_root[1];
    const std::int64_t all = one + minus_two + counts.none;
    const BasinGrid& g = map.grid;
    return "Basin map of Newton's method for complex starts with real part from " + shortest(g.re_min) + " to " +
           shortest(g.re_max) + " and imaginary part from " + shortest(g.im_min) + " to " + shortest(g.im_max) +
           ": blue where it reaches 1 (" + percent(one, all) + " of the starts), orange where it reaches -2 (" +
           percent(minus_two, all) + "), black where it reaches neither in " + std::to_string(g.max_steps) +
           " steps (" + percent(counts.none, all) + "); pale where few steps are needed, dark where many.";
}

}  // namespace

int quartic_page(const ReportOptions& options, Page& page) {
    assert(!options.starts.empty() && !options.methods.empty());
    page.function = "x^4 + 5x^3 + 6x^2 - 4x - 8 = (x - 1)(x + 2)^3";
    page.first_derivative = "4x^3 + 15x^2 + 12x - 4 = (x + 2)^2 (4x - 1)";
    page.second_derivative = "12x^2 + 30x + 12 = 6(x + 2)(2x + 1)";
    page.newton_map = "x - f(x)/f'(x) = (3x^2 - 2x + 2)/(4x - 1), for x ≠ -2";

    std::vector<ErrorSeries> series;
    page.runs.clear();
    for (const double start : options.starts)
        for (const newton::Method method : options.methods) {
            const Settings settings{options.arithmetic, method};
            page.runs.push_back(page_run(start, settings));
            series.push_back(error_series(start, settings));
        }
    const Settings first{options.arithmetic, options.methods.front()};

    page.errors.alt = errors_alt(series);
    page.errors.caption =
        "The distance from the root at each step, on a logarithmic axis: a straight line falling is linear "
        "convergence, a curve bending ever more steeply down is quadratic, and where a curve levels off rounding "
        "has stopped it.";
    if (const int error = chart_picture(errors_chart(series, first, true), page.errors); error != 0) return error;

    const Around around = around_roots(LOWEST_ROOT, HIGHEST_ROOT);
    Progress quiet{};
    const std::vector<SweepRow> sweep =
        run_sweep(sweep_starts(around.from, around.to, SWEEP_COUNT), first, options.threads, quiet);
    page.sweep.alt = sweep_alt(sweep);
    page.sweep.caption = "How many steps " + std::string(method_words(first.method)) + " takes from each of " +
                         std::to_string(SWEEP_COUNT) + " start values between " + shortest(around.from) + " and " +
                         shortest(around.to) + ", coloured by the root it reaches; the vertical lines mark the roots "
                         "and the critical point 0.25, where f' = 0.";
    if (const int error = chart_picture(sweep_chart(sweep, first), page.sweep); error != 0) return error;

    // A square centred on the real axis.
    const double half_height = (around.to - around.from) / 2;
    const BasinGrid grid{around.from, around.to, -half_height, half_height,
                         BASIN_SIDE, BASIN_SIDE, BASIN_STEPS};
    const Subject quartic = study_subject();
    const BasinMap map = compute_basins(grid, quartic, methods::Method::newton, 1, options.threads, quiet);
    page.basins.alt = basins_alt(map);
    page.basins.caption =
        "Where Newton's method goes from each complex start x + iy (x across, y up, from " + shortest(grid.re_min) +
        " to " + shortest(grid.re_max) + " and " + shortest(grid.im_min) + " to " + shortest(grid.im_max) +
        "): the colour is the root reached, blue 1 and orange -2, pale for few steps and dark for many. "
        "The boundary between the basins is where the starts are thrown far out.";
    const BasinKey key = basin_key(map, quartic, methods::Method::newton, 1);
    const BasinFigureSize size = basin_figure_size(grid, key);
    return svg_text(size.width, size.height, [&](cairo_t* cr) { draw_basin_figure(cr, map, key, size); },
                    page.basins.svg);
}

}  // namespace explore
