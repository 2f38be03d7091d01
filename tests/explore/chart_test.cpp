// What the charts show and where: mark labels that never overlap, a legend
// that moves off the data, series that stay apart however many, the fitted
// rate, empty charts, and the progress bar's line.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chart_layout.h"
#include "drawing.h"
#include "explore/explore.h"

namespace {

using explore::Box;
using explore::Chart;

// Text is measured on a scratch surface; nothing is kept.
class Measuring : public testing::Test {
protected:
    void SetUp() override {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr_ = cairo_create(surface_);
    }
    void TearDown() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

bool inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

Chart sweep_chart_of(double from, double to, std::int64_t count) {
    const std::vector<double> starts = explore::sweep_starts(from, to, count);
    explore::Progress progress{.total = count};
    const explore::Sweep sweep = explore::run_sweep(explore::study_subject(), starts, {}, 2, progress);
    return explore::sweep_chart(sweep, explore::study_subject(), {});
}

// The error curve of the quartic from start.
explore::ErrorSeries series_of(double start, const methods::Options& options = {}) {
    return explore::error_series(methods::run(methods::quartic(), start, options), start, options);
}

struct LabelCase {
    double from, to;
    int width, height;
};

class MarkLabels : public Measuring, public testing::WithParamInterface<LabelCase> {};

// The marks at -2, 0.25 and 1 are a pixel apart at -100 to 100 and their
// labels ran into one another ("f' = 0root 1"); each now has its own place
// inside the plot, clear of the others and of the legend.
TEST_P(MarkLabels, AreAllShownAndNeverOverlap) {
    const LabelCase& c = GetParam();
    const Chart chart = sweep_chart_of(c.from, c.to, 1001);
    ASSERT_EQ(chart.marks.size(), 3u);
    const explore::ChartLayout layout = explore::layout_chart(cr_, chart, c.width, c.height);
    ASSERT_EQ(layout.mark_labels.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Box& label = layout.mark_labels[i];
        EXPECT_GT(label.width, 0) << chart.marks[i].label;
        EXPECT_TRUE(inside(label, layout.plot)) << chart.marks[i].label;
        EXPECT_FALSE(explore::boxes_overlap(label, layout.legend)) << chart.marks[i].label;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(explore::boxes_overlap(label, layout.mark_labels[j]))
                << chart.marks[i].label << " and " << chart.marks[j].label;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, MarkLabels,
                         testing::Values(LabelCase{-10, 10, 960, 600}, LabelCase{-100, 100, 960, 600},
                                         LabelCase{-1e6, 1e6, 960, 600}, LabelCase{-2.5, 1.5, 960, 600},
                                         LabelCase{-10, 10, 640, 400}, LabelCase{-100, 100, 640, 400}),
                         [](const testing::TestParamInfo<LabelCase>& info) { return "case_" + std::to_string(info.index); });

explore::Series series_of(std::vector<double> x, std::vector<double> y, explore::SeriesStyle style) {
    return explore::Series{"data", {0, 0, 1}, style, explore::LineStyle::solid, explore::MarkerShape::circle,
                           std::move(x), std::move(y)};
}

TEST_F(Measuring, LegendStaysInsideTheFirstFreeCorner) {
    // A line from the bottom left to the top right leaves the top left free.
    Chart chart{"t", "x", "y", false, {series_of({0, 10}, {0, 10}, explore::SeriesStyle::lines)}, {}, {}};
    const explore::ChartLayout layout = explore::layout_chart(cr_, chart, 960, 600);
    EXPECT_FALSE(layout.legend_outside);
    EXPECT_TRUE(inside(layout.legend, layout.plot));
    EXPECT_LT(layout.legend.left + layout.legend.width, layout.plot.left + layout.plot.width / 2);
    EXPECT_LT(layout.legend.top, layout.plot.top + layout.plot.height / 2);
}

// A plot full of data leaves no corner free: the legend goes beside it, a
// short one and a wide one alike (long labels, as `errors --arithmetic all
// --guides` writes, leave the plot narrower but still uncovered).
TEST_F(Measuring, LegendGoesBesideAPlotFullOfData) {
    std::vector<double> x, y;
    for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 60; ++j) {
            x.push_back(i);
            y.push_back(j);
        }
    for (const char* label : {"s", "floor (long-double eps)^(1/3) = 4.77e-07 of the root -2"}) {
        Chart chart{"t", "x", "y", false, {series_of(x, y, explore::SeriesStyle::dots)}, {}, {}};
        chart.series.front().label = label;
        const explore::ChartLayout layout = explore::layout_chart(cr_, chart, 960, 600);
        EXPECT_TRUE(layout.legend_outside) << label;
        EXPECT_GE(layout.legend.left, layout.plot.left + layout.plot.width) << label;
        EXPECT_LE(layout.legend.left + layout.legend.width, 960) << label;
        EXPECT_FALSE(explore::boxes_overlap(layout.legend, layout.plot)) << label;
    }
}

// errors with 12 starts repeated blue and orange; no two series may look
// alike, by colour, marker and line, for either method.
TEST(Charts, ErrorSeriesStayDistinguishableHoweverMany) {
    for (const int count : {12, 40}) {
        std::vector<explore::ErrorSeries> series;
        for (int i = 0; i < count; ++i)
            for (const methods::Method method : {methods::Method::newton, methods::Method::multiple})
                series.push_back(explore::ErrorSeries{1.0 + i, method, {}, {1.0, 0.5}, {}});
        const Chart chart = explore::errors_chart(series);
        std::set<std::tuple<double, double, double, int, int>> looks;
        for (const explore::Series& s : chart.series)
            looks.insert({s.colour.r, s.colour.g, s.colour.b, static_cast<int>(s.marker), static_cast<int>(s.line)});
        EXPECT_EQ(looks.size(), chart.series.size()) << count << " starts";
    }
}

struct FitCase {
    const char* name;
    std::vector<double> errors;
    std::optional<explore::RateFit> expected;  // rate compared to 1e-12
};

std::vector<double> geometric(double first, double rate, int steps) {
    std::vector<double> errors;
    for (int n = 0; n < steps; ++n) errors.push_back(first * std::pow(rate, n));
    return errors;
}

class RateFits : public testing::TestWithParam<FitCase> {};

TEST_P(RateFits, FindTheLongestSteadyRun) {
    const FitCase& c = GetParam();
    const std::optional<explore::RateFit> fit = explore::fit_linear_rate(c.errors);
    ASSERT_EQ(fit.has_value(), c.expected.has_value());
    if (!fit) return;
    EXPECT_EQ(fit->first, c.expected->first);
    EXPECT_EQ(fit->last, c.expected->last);
    EXPECT_NEAR(fit->rate, c.expected->rate, 1e-12);
}

std::vector<double> with_floor(std::vector<double> errors) {
    // Rounding noise after the linear part: up, down, up.
    for (const double e : {3e-7, 2e-7, 4e-7}) errors.push_back(e);
    return errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateFits,
    testing::Values(FitCase{"linear", geometric(1.0, 2.0 / 3.0, 20), explore::RateFit{0, 19, 2.0 / 3.0}},
                    FitCase{"linear_then_floor", with_floor(geometric(1.0, 0.5, 12)), explore::RateFit{0, 11, 0.5}},
                    // Quadratic: each rate the square of the one before.
                    FitCase{"quadratic", {1e-1, 1e-2, 1e-4, 1e-8, 1e-16}, std::nullopt},
                    FitCase{"too_short", geometric(1.0, 0.5, 5), std::nullopt},
                    FitCase{"zero_and_nan", {1.0, 0.0, NAN, 0.5}, std::nullopt},
                    FitCase{"growing", geometric(1.0, 1.5, 20), std::nullopt}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(Charts, TripleRootFromMinusThreeFitsRateTwoThirds) {
    const explore::ErrorSeries series = series_of(-3.0);
    const std::optional<explore::RateFit> fit = explore::fit_linear_rate(series.errors);
    ASSERT_TRUE(fit.has_value());
    EXPECT_NEAR(fit->rate, 2.0 / 3.0, 0.003);
    EXPECT_GE(fit->last - fit->first, 25u);
}

TEST(Charts, GuidesAreTheFittedRatesAndTheTripleRootsFloor) {
    const explore::ErrorSeries series[] = {series_of(2.0), series_of(-3.0)};
    EXPECT_TRUE(explore::errors_chart(series).guides.empty());
    const Chart chart = explore::errors_chart(series, true);
    // From 2.0 the error falls quadratically: no rate; from -3.0 one rate,
    // and the floor of the triple root, (2^-63)^(1/3) in 80 bits.
    ASSERT_EQ(chart.guides.size(), 2u);
    EXPECT_TRUE(chart.guides[0].band);
    EXPECT_NE(chart.guides[0].label.find("rate 0.667"), std::string::npos) << chart.guides[0].label;
    EXPECT_FALSE(chart.guides[1].band);
    EXPECT_DOUBLE_EQ(chart.guides[1].y0, std::cbrt(std::ldexp(1.0, -63)));
    EXPECT_EQ(chart.guides[1].y0, chart.guides[1].y1);
    methods::Options in_double;
    in_double.arithmetic.kind = methods::ArithmeticKind::double_precision;
    const explore::ErrorSeries double_series[] = {series_of(-3.0, in_double)};
    EXPECT_DOUBLE_EQ(explore::errors_chart(double_series, true).guides.back().y0, std::cbrt(std::ldexp(1.0, -52)));
    // A double root's floor is eps^(1/2): (x - 1)^2 (x + 3) from 2.
    explore::Subject subject;
    std::string error;
    ASSERT_EQ(explore::make_subject("(x-1)^2*(x+3)", subject, error), 0);
    const explore::ErrorSeries double_root[] = {
        explore::error_series(methods::run(*subject.function, 2.0, in_double), 2.0, in_double)};
    EXPECT_DOUBLE_EQ(explore::errors_chart(double_root, true).guides.back().y0, std::sqrt(std::ldexp(1.0, -52)));
}

TEST(Charts, NothingToDrawOnlyWithoutAFinitePoint) {
    const auto chart_of = [](std::vector<double> starts) {
        std::vector<explore::ErrorSeries> series;
        for (const double start : starts) series.push_back(series_of(start));
        return explore::errors_chart(series);
    };
    EXPECT_FALSE(explore::chart_has_points(chart_of({NAN, INFINITY})));
    EXPECT_TRUE(explore::chart_has_points(chart_of({NAN, 2.0})));
    // From 1 the error is 0 at once: the zero mark is something to draw.
    EXPECT_TRUE(explore::chart_has_points(chart_of({1.0})));
    // A sweep of one start is one point.
    EXPECT_TRUE(explore::chart_has_points(sweep_chart_of(2.0, 2.0, 1)));
}

struct TickCase {
    double min, max, step;
    std::vector<double> ticks;
};

// Adding the step up from min drifts (-2.05 + 0.05 is not -2) and dividing
// min by it loses an end (-2.05 / 0.05 is -40.99999999999999).
TEST(Charts, TicksAreWholeMultiplesWithBothEndsAndAnExactZero) {
    const TickCase cases[] = {
        {-2.05, -1.95, 0.05, {-41 * 0.05, -40 * 0.05, -39 * 0.05}},
        {-4, 4, 2, {-4, -2, 0, 2, 4}},
        {-0.3, 0.3, 0.1, {-3 * 0.1, -2 * 0.1, -0.1, 0, 0.1, 2 * 0.1, 3 * 0.1}},
        {0.5, 2.5, 1, {1, 2}},
        {-100, 100, 50, {-100, -50, 0, 50, 100}},
    };
    for (const TickCase& c : cases) {
        const std::vector<double> ticks = explore::tick_values(c.min, c.max, c.step);
        EXPECT_EQ(ticks, c.ticks) << c.min << " to " << c.max;
        for (const double t : ticks) {
            if (t == 0) {
                EXPECT_FALSE(std::signbit(t));
            }
        }
    }
}

struct BarCase {
    double fraction;
    std::optional<double> seconds_left;
    int columns;
    const char* line;
};

class ProgressLine : public testing::TestWithParam<BarCase> {};

// Three columns short of the terminal, so that neither the line nor the
// "^C" a terminal echoes after it wraps.
TEST_P(ProgressLine, FitsTheTerminalAndShowsTheTimeOnlyWhenKnown) {
    const BarCase& c = GetParam();
    const std::string line = explore::progress_line(c.fraction, c.seconds_left, c.columns);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(static_cast<int>(line.size()), std::max(0, c.columns - 3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    testing::Values(BarCase{0.5, std::nullopt, 80, "[####################....................]  50%"},
                    BarCase{0.5, 13.4, 80, "[####################....................]  50%  0:13 left"},
                    BarCase{0.25, 75.0, 40, "[####...............]  25%  1:15 left"},
                    BarCase{0.999, 3600.0, 30, "[#######.]  99%  60:00 left"},
                    BarCase{1.0, std::nullopt, 12, "100%"},
                    BarCase{0.3, 5.0, 10, "30%"}, BarCase{0.3, 5.0, 18, "30%  0:05 left"},
                    BarCase{0.3, std::nullopt, 2, ""}),
    [](const testing::TestParamInfo<BarCase>& info) { return "case_" + std::to_string(info.index); });

}  // namespace
