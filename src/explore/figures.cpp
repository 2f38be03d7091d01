// What the sweep, error and basin pictures show: their series, colours,
// marks and labels, handed to the chart and to Cairo.
#include <cairo.h>

#include <cassert>
#include <cmath>
#include <cstring>

#include "explore/explore.h"

namespace explore {

namespace {

constexpr Rgb ONE_COLOUR{0.12, 0.40, 0.75};        // blue: the simple root 1
constexpr Rgb MINUS_TWO_COLOUR{0.90, 0.42, 0.05};  // orange: the triple root -2
constexpr Rgb NONE_COLOUR{0.45, 0.45, 0.45};
constexpr Rgb CRITICAL_COLOUR{0.35, 0.35, 0.35};

// Distinct colours for the start values of an error chart.
constexpr Rgb PALETTE[] = {{0.12, 0.40, 0.75}, {0.90, 0.42, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16},
                           {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.09, 0.75, 0.81}};

const char* method_text(newton::Method method) {
    return method == newton::Method::newton ? "Newton's method" : "multiple-root method";
}

std::string arithmetic_text(Settings settings) {
    return settings.arithmetic == newton::Arithmetic::extended ? "extended arithmetic" : "double arithmetic";
}

std::string shortest(double value) {
    const Cell cell = number_cell(value);
    return std::string(cell.text, static_cast<std::size_t>(cell.length));
}

}  // namespace

Chart sweep_chart(std::span<const SweepRow> rows, Settings settings) {
    Chart chart{"Steps against the start value (" + std::string(method_text(settings.method)) + ", " +
                    arithmetic_text(settings) + ")",
                "start value x0", "steps until the stop test (99: never met)", false, {}, {}};
    Series reached_one{"reached 1", ONE_COLOUR, SeriesStyle::dots, false, {}, {}};
    Series reached_minus_two{"reached -2", MINUS_TWO_COLOUR, SeriesStyle::dots, false, {}, {}};
    Series reached_none{"reached no root", NONE_COLOUR, SeriesStyle::dots, false, {}, {}};
    double low = INFINITY, high = -INFINITY;
    for (const SweepRow& row : rows) {
        Series& s = row.root == Root::one ? reached_one : row.root == Root::minus_two ? reached_minus_two : reached_none;
        s.x.push_back(row.start);
        s.y.push_back(row.steps);
        low = std::fmin(low, row.start);
        high = std::fmax(high, row.start);
    }
    for (Series* s : {&reached_one, &reached_minus_two, &reached_none})
        if (!s->x.empty()) chart.series.push_back(std::move(*s));
    // The roots, and the critical points of f where f' = (x + 2)^2 (4x - 1) vanishes.
    const Mark marks[] = {{1.0, ONE_COLOUR, false, "root 1"},
                          {-2.0, MINUS_TWO_COLOUR, false, "root -2, f' = 0"},
                          {0.25, CRITICAL_COLOUR, true, "f' = 0"}};
    for (const Mark& m : marks)
        if (m.x >= low && m.x <= high) chart.marks.push_back(m);
    return chart;
}

Chart errors_chart(std::span<const ErrorSeries> series, Settings settings) {
    Chart chart{"Absolute error per step (" + arithmetic_text(settings) + ")", "step", "absolute error", true, {}, {}};
    std::vector<double> starts;
    for (const ErrorSeries& s : series) {
        std::size_t colour = 0;
        while (colour < starts.size() && starts[colour] != s.start) ++colour;
        if (colour == starts.size()) starts.push_back(s.start);
        Series line{"x0 = " + shortest(s.start) + ", " + method_text(s.method),
                    PALETTE[colour % std::size(PALETTE)], SeriesStyle::lines, s.method == newton::Method::multiple,
                    {}, s.errors};
        for (std::size_t step = 0; step < s.errors.size(); ++step) line.x.push_back(static_cast<double>(step));
        chart.series.push_back(std::move(line));
    }
    return chart;
}

Rgb basin_colour(Root root, int steps, int max_steps) {
    if (root == Root::none) return {0, 0, 0};
    const Rgb base = root == Root::one ? ONE_COLOUR : MINUS_TWO_COLOUR;
    // Few steps pale, then the full colour, then dark for many steps; on a
    // log scale, since most pixels take a handful of steps and a few near
    // the boundaries take dozens.
    const double t = std::log1p(static_cast<double>(steps)) / std::log1p(static_cast<double>(max_steps));
    const double pale = t < 0.5 ? 0.75 * (1.0 - 2.0 * t) : 0.0;
    const double dark = t < 0.5 ? 1.0 : 1.0 - 1.6 * (t - 0.5);
    auto shade = [&](double c) { return (c + (1.0 - c) * pale) * dark; };
    return {shade(base.r), shade(base.g), shade(base.b)};
}

void draw_basins(cairo_t* cr, const BasinMap& map) {
    const BasinGrid& grid = map.grid;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, grid.width, grid.height);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    if (data != nullptr) {
        for (int row = 0; row < grid.height; ++row) {
            auto* pixel = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
            for (int column = 0; column < grid.width; ++column) {
                const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(grid.width) +
                                      static_cast<std::size_t>(column);
                const Rgb c = basin_colour(map.roots[i], map.steps[i], grid.max_steps);
                auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255.0)); };
                pixel[column] = channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
            }
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_set_source_surface(cr, image, 0, 0);
    // One pixel per start value, never blurred across basin boundaries.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_surface_destroy(image);
}

}  // namespace explore
