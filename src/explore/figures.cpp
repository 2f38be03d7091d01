// What the sweep, error and basin pictures show: their series, colours,
// marks and labels, handed to the chart and to Cairo; and the basin figure
// (the map with its axes, title, legend, root markers and shading key).
#include <cairo.h>

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "drawing.h"

#include "explore/explore.h"

namespace explore {

namespace {

constexpr Rgb ONE_COLOUR{0.12, 0.40, 0.75};        // blue: the simple root 1
constexpr Rgb MINUS_TWO_COLOUR{0.90, 0.42, 0.05};  // orange: the triple root -2
constexpr Rgb NONE_COLOUR{0.45, 0.45, 0.45};
constexpr Rgb CRITICAL_COLOUR{0.35, 0.35, 0.35};

// Distinct colours for the start values of an error chart and the roots of
// a basin map: eight that stay apart on screen and on paper.
constexpr Rgb PALETTE[] = {{0.12, 0.40, 0.75}, {0.90, 0.42, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16},
                           {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.09, 0.75, 0.81}};
// What a reader who cannot see the picture is told each colour is.
constexpr const char* PALETTE_NAMES[std::size(PALETTE)] = {"blue",   "orange", "green", "red",
                                                           "purple", "brown",  "pink",  "cyan"};

std::string arithmetic_text(methods::Arithmetic arithmetic) {
    return methods::arithmetic_name(arithmetic) + " arithmetic";
}

std::string shortest(double value) {
    const Cell cell = number_cell(value);
    return std::string(cell.text, static_cast<std::size_t>(cell.length));
}

// An estimate's digits: three are all it has.
std::string three_digits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

}  // namespace

std::string method_words(methods::Method method) {
    switch (method) {
        case methods::Method::newton: return "Newton's method";
        case methods::Method::multiple: return "the multiple-root method";
        case methods::Method::modified: return "the modified method";
        case methods::Method::halley: return "Halley's method";
        case methods::Method::secant: return "the secant method";
        case methods::Method::steffensen: break;
    }
    return "Steffensen's method";
}

Chart sweep_chart(const Sweep& sweep, const Subject& subject, const methods::Options& options) {
    Chart chart{"Steps against the start value (" + method_words(options.method) + ", " +
                    arithmetic_text(options.arithmetic) + ")",
                "start value x0", "steps taken (" + std::to_string(options.max_steps) + ": the most allowed)", false, {}, {}, {}};
    // The study's two roots keep their colours; other roots take the palette's.
    const auto root_colour = [&](std::size_t i) {
        const double root = sweep.roots[i];
        if (!subject.typed && root == 1.0) return ONE_COLOUR;
        if (!subject.typed && root == -2.0) return MINUS_TWO_COLOUR;
        return PALETTE[i % std::size(PALETTE)];
    };
    std::vector<Series> reached;
    for (std::size_t i = 0; i < sweep.roots.size(); ++i)
        reached.push_back(Series{"reached " + shortest(sweep.roots[i]), root_colour(i), SeriesStyle::dots,
                                 LineStyle::solid, MarkerShape::square, {}, {}});
    Series reached_none{"reached no root", NONE_COLOUR, SeriesStyle::dots, LineStyle::solid, MarkerShape::diamond, {}, {}};
    double low = INFINITY, high = -INFINITY;
    for (const SweepRow& row : sweep.rows) {
        Series& s = row.root >= 0 ? reached[static_cast<std::size_t>(row.root)] : reached_none;
        s.x.push_back(row.start);
        s.y.push_back(row.steps);
        low = std::fmin(low, row.start);
        high = std::fmax(high, row.start);
    }
    for (Series& s : reached)
        if (!s.x.empty()) chart.series.push_back(std::move(s));
    if (!reached_none.x.empty()) chart.series.push_back(std::move(reached_none));
    std::vector<Mark> marks;
    for (std::size_t i = 0; i < sweep.roots.size(); ++i)
        marks.push_back({sweep.roots[i], root_colour(i), false, "root " + shortest(sweep.roots[i])});
    if (!subject.typed) {
        // The critical points of the quartic, where f' = (x + 2)^2 (4x - 1) vanishes.
        for (Mark& m : marks)
            if (m.x == -2.0) m.label += ", f' = 0";
        marks.push_back({0.25, CRITICAL_COLOUR, true, "f' = 0"});
    }
    for (const Mark& m : marks)
        if (m.x >= low && m.x <= high) chart.marks.push_back(m);
    return chart;
}

Chart errors_chart(std::span<const ErrorSeries> series, bool guides) {
    assert(!series.empty());
    bool one_arithmetic = true;
    for (const ErrorSeries& s : series)
        one_arithmetic &= s.arithmetic.kind == series[0].arithmetic.kind && s.arithmetic.mpfr_bits == series[0].arithmetic.mpfr_bits;
    Chart chart{"Absolute error per step (" + (one_arithmetic ? arithmetic_text(series[0].arithmetic) : "several arithmetics") + ")",
                "step", "absolute error", true, {}, {}, {}};
    // A curve's colour and marker: one per start and arithmetic.
    std::vector<std::pair<double, std::string>> keys;
    for (const ErrorSeries& s : series) {
        const std::string arithmetic = methods::arithmetic_name(s.arithmetic);
        std::size_t index = 0;
        while (index < keys.size() && !(keys[index].second == arithmetic &&
                                        (keys[index].first == s.start || (std::isnan(s.start) && std::isnan(keys[index].first)))))
            ++index;
        if (index == keys.size()) keys.push_back({s.start, arithmetic});
        // Colour by start; past the palette a new marker shape, past all
        // shapes dotted lines, so that no two starts look alike below 65.
        const std::size_t colours = std::size(PALETTE), shapes = 4;
        const bool multiple = s.method != methods::Method::newton;
        const bool past_shapes = index >= colours * shapes;
        Series line{"x0 = " + shortest(s.start) + ", " + method_words(s.method) + (one_arithmetic ? "" : ", " + arithmetic),
                    PALETTE[index % colours],
                    SeriesStyle::lines,
                    multiple ? (past_shapes ? LineStyle::dash_dot : LineStyle::dashed)
                             : (past_shapes ? LineStyle::dotted : LineStyle::solid),
                    static_cast<MarkerShape>(index / colours % shapes),
                    {},
                    s.errors};
        for (std::size_t step = 0; step < s.errors.size(); ++step) line.x.push_back(static_cast<double>(step));
        if (guides) {
            if (const std::optional<RateFit> fit = fit_linear_rate(s.errors)) {
                // Through the fit's last error, back to its first step.
                const double span = static_cast<double>(fit->last - fit->first);
                const double end = s.errors[fit->last];
                chart.guides.push_back(Guide{static_cast<double>(fit->first), end / std::pow(fit->rate, span),
                                             static_cast<double>(fit->last), end, line.colour, true,
                                             "x0 = " + shortest(s.start) + ": rate " + three_digits(fit->rate) +
                                                 " fitted, steps " + std::to_string(fit->first) + " to " +
                                                 std::to_string(fit->last)});
            }
        }
        chart.series.push_back(std::move(line));
    }
    if (guides) {
        // The floor of each multiple root reached: no arithmetic with unit
        // roundoff eps locates a root of multiplicity m closer than about
        // eps^(1/m).  One line per arithmetic, root and multiplicity.
        double last_step = 0;
        for (const ErrorSeries& s : series) last_step = std::max(last_step, static_cast<double>(s.errors.size() - 1));
        std::vector<std::string> drawn;
        for (std::size_t i = 0; i < series.size(); ++i) {
            const methods::Verdict& v = series[i].verdict;
            const bool reached = v.outcome == methods::Outcome::converged || v.reached_root;
            if (!reached || !v.root || !v.multiplicity || *v.multiplicity < 1.5) continue;
            const double m = std::round(*v.multiplicity);
            const std::string arithmetic = methods::arithmetic_name(series[i].arithmetic);
            const std::string key = arithmetic + " " + shortest(*v.root) + " " + shortest(m);
            if (std::find(drawn.begin(), drawn.end(), key) != drawn.end()) continue;
            drawn.push_back(key);
            const double floor = std::pow(evaluation_epsilon(series[i].arithmetic), 1.0 / m);
            const std::string eps_name = series[i].arithmetic.kind == methods::ArithmeticKind::extended
                                             ? "80-bit eps"
                                             : arithmetic + " eps";
            chart.guides.push_back(Guide{0, floor, last_step, floor,
                                         one_arithmetic ? CRITICAL_COLOUR : chart.series[i].colour, false,
                                         "floor (" + eps_name + ")^(1/" + shortest(m) + ") = " + three_digits(floor) +
                                             " of the root " + shortest(*v.root)});
        }
    }
    return chart;
}

std::optional<RateFit> fit_linear_rate(std::span<const double> errors) {
    // Rates of consecutive positive finite errors; a run of at least five
    // within 1% of each other and below 1 is linear convergence.
    constexpr std::size_t MIN_RUN = 5;
    constexpr double SPREAD = 0.01;
    std::optional<RateFit> best;
    std::size_t first = 0;
    auto usable = [&](std::size_t i) { return std::isfinite(errors[i]) && errors[i] > 0; };
    for (std::size_t i = 1; i <= errors.size(); ++i) {
        const bool continues = i < errors.size() && usable(i) && usable(i - 1) && errors[i] < errors[i - 1] &&
                               (i - first < 2 || std::fabs(errors[i] / errors[i - 1] - errors[i - 1] / errors[i - 2]) <=
                                                     SPREAD * (errors[i - 1] / errors[i - 2]));
        if (continues) continue;
        // The run of rates is first+1 .. i-1, i.e. errors first .. i-1.
        const std::size_t last = i - 1;
        if (last > first && last - first >= MIN_RUN && (!best || last - first > best->last - best->first)) {
            // The rate over the run's second half, where it has settled.
            const std::size_t middle = first + (last - first) / 2;
            best = RateFit{first, last, std::pow(errors[last] / errors[middle], 1.0 / static_cast<double>(last - middle))};
        }
        // A new run starts at the pair that broke this one.
        first = i - 1;
    }
    return best;
}

BasinKey basin_key(const BasinMap& map, const Subject& subject, methods::Method method, double multiplicity) {
    const BasinGrid& grid = map.grid;
    std::string function = subject.typed ? subject.text : "(z - 1)(z + 2)^3";
    std::string method_words = method == methods::Method::newton     ? "Newton's method"
                               : method == methods::Method::multiple ? "multiple-root method"
                               : method == methods::Method::halley   ? "Halley's method"
                                                                     : "modified Newton, M = " + number_text(multiplicity);
    BasinKey key{"Basins of f(z) = " + function + ", " + method_words + ", Re " + number_text(grid.re_min) + " to " +
                     number_text(grid.re_max) + ", Im " + number_text(grid.im_min) + " to " + number_text(grid.im_max),
                 {},
                 {0, 0, 0},
                 grid.max_steps};
    for (std::size_t i = 0; i < map.roots.size(); ++i) key.roots.push_back({map.roots[i], basin_palette_colour(i)});
    return key;
}

Rgb basin_palette_colour(std::size_t index) { return PALETTE[index % std::size(PALETTE)]; }

const char* basin_palette_name(std::size_t index) { return PALETTE_NAMES[index % std::size(PALETTE)]; }

Rgb basin_colour(Rgb root_colour, int steps) {
    // Few steps pale, then the full colour, then dark for many steps; on a
    // log scale, since most pixels take a handful of steps and a few near
    // the boundaries take dozens.  The scale is the same for every map, so
    // that maps made with different step limits compare.
    const double t = std::min(1.0, std::log1p(static_cast<double>(steps)) / std::log1p(BASIN_SHADE_STEPS));
    const double pale = t < 0.5 ? 0.75 * (1.0 - 2.0 * t) : 0.0;
    const double dark = t < 0.5 ? 1.0 : 1.0 - 1.6 * (t - 0.5);
    auto shade = [&](double c) { return (c + (1.0 - c) * pale) * dark; };
    return {shade(root_colour.r), shade(root_colour.g), shade(root_colour.b)};
}

namespace {

Rgb pixel_colour(const BasinKey& key, std::uint16_t root, int steps) {
    if (root == NO_BASIN_ROOT) return key.no_root;
    assert(root < key.roots.size());
    return basin_colour(key.roots[root].colour, steps);
}

// The figure's margins around the map, and the panel on its right that holds
// the legend and the key.
constexpr int FIGURE_LEFT = 76, FIGURE_TOP = 50, FIGURE_BOTTOM = 62, FIGURE_GAP = 24, PANEL_WIDTH = 230;
constexpr double KEY_BAR_HEIGHT = 9, LEGEND_ROW = 20;
// Steps at which the key is labelled.
constexpr int KEY_TICKS[] = {0, 1, 3, 10, 30, 100};

std::size_t legend_roots(const BasinKey& key) { return std::min(key.roots.size(), MAX_LEGEND_ROOTS); }

double panel_height(const BasinKey& key) {
    const std::size_t shown = legend_roots(key);
    // The roots shown, "and N more" when there are more, and no root.
    const double rows = static_cast<double>(shown + (shown < key.roots.size() ? 1 : 0)) + 1;
    return 24 + rows * LEGEND_ROW + 40 + static_cast<double>(shown) * KEY_BAR_HEIGHT + 40;
}

// The value v's position along a side of `pixels` pixels from min to max,
// at pixel centres (both ends of the range are pixels).
double along(double v, double min, double max, int pixels) {
    if (pixels == 1) return 0.5;
    return 0.5 + (v - min) / (max - min) * (pixels - 1);
}

void draw_map_axes(cairo_t* cr, const BasinGrid& grid, double left, double top) {
    const double w = grid.width, h = grid.height;
    set_colour(cr, {0.1, 0.1, 0.1});
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, left - 0.5, top - 0.5, w + 1, h + 1);
    cairo_stroke(cr);
    set_font(cr, 12);
    const double re_step = nice_step(grid.re_max - grid.re_min, std::max(3, grid.width / 70));
    for (const double v : tick_values(grid.re_min, grid.re_max, re_step)) {
        const double x = left + along(v, grid.re_min, grid.re_max, grid.width);
        cairo_move_to(cr, x, top + h + 0.5);
        cairo_line_to(cr, x, top + h + 6);
        cairo_stroke(cr);
        show_text(cr, number_text(v), x, top + h + 20, 0.5);
    }
    const double im_step = nice_step(grid.im_max - grid.im_min, std::max(3, grid.height / 60));
    for (const double v : tick_values(grid.im_min, grid.im_max, im_step)) {
        // Row 0 is the largest imaginary part.
        const double y = top + along(v, grid.im_max, grid.im_min, grid.height);
        cairo_move_to(cr, left - 0.5, y);
        cairo_line_to(cr, left - 6, y);
        cairo_stroke(cr);
        show_text(cr, number_text(v), left - 9, y + 4, 1.0);
    }
    set_font(cr, 14);
    show_text(cr, "Re z", left + w / 2, top + h + 44, 0.5);
    cairo_save(cr);
    cairo_translate(cr, 18, top + h / 2);
    cairo_rotate(cr, -M_PI / 2);
    show_text(cr, "Im z", 0, 0, 0.5);
    cairo_restore(cr);
}

// A ring in white and black around each root inside the range, so that it
// shows on any colour.
void draw_root_markers(cairo_t* cr, const BasinGrid& grid, const BasinKey& key, double left, double top) {
    for (const BasinRoot& root : key.roots) {
        const double re = root.value.real(), im = root.value.imag();
        if (re < grid.re_min || re > grid.re_max || im < grid.im_min || im > grid.im_max) continue;
        const double x = left + along(re, grid.re_min, grid.re_max, grid.width);
        const double y = top + along(im, grid.im_max, grid.im_min, grid.height);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, 6, 0, 2 * M_PI);
        set_colour(cr, root.colour);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 3.5);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_stroke(cr);
    }
}

void draw_panel(cairo_t* cr, const BasinKey& key, double left, double top) {
    set_colour(cr, {0.1, 0.1, 0.1});
    set_font(cr, 13, true);
    show_text(cr, "Roots", left, top + 12, 0.0);
    set_font(cr, 13);
    double y = top + 24;
    const std::size_t shown = legend_roots(key);
    if (shown < key.roots.size()) {
        // Past the legend's rows the roots keep their colours in the map.
        const std::size_t more = key.roots.size() - shown;
        set_colour(cr, {0.1, 0.1, 0.1});
        show_text(cr, "and " + std::to_string(more) + " more " + (more == 1 ? "root" : "roots"),
                  left + 24, y + shown * LEGEND_ROW + 14, 0.0);
    }
    for (std::size_t i = 0; i <= shown; ++i, y += LEGEND_ROW) {
        const bool root = i < shown;
        if (!root && shown < key.roots.size()) y += LEGEND_ROW;
        set_colour(cr, root ? key.roots[i].colour : key.no_root);
        cairo_rectangle(cr, left, y + 3, 16, 13);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        set_colour(cr, {0.1, 0.1, 0.1});
        show_text(cr, root ? "z = " + basin_root_text(key.roots[i].value)
                           : "no root in " + std::to_string(key.max_steps) + " steps",
                  left + 24, y + 14, 0.0);
    }
    // The key: each root's colour shaded by the steps taken, on one scale.
    y += 14;
    set_font(cr, 13, true);
    show_text(cr, "Steps to the root", left, y + 12, 0.0);
    y += 22;
    const double bar_width = PANEL_WIDTH - 30;
    const double scale = std::log1p(BASIN_SHADE_STEPS);
    for (std::size_t i = 0; i < shown; ++i) {
        const BasinRoot& root = key.roots[i];
        for (int px = 0; px < static_cast<int>(bar_width); ++px) {
            const double steps = std::expm1(scale * (px + 0.5) / bar_width);
            set_colour(cr, basin_colour(root.colour, static_cast<int>(std::lround(steps))));
            cairo_rectangle(cr, left + px, y, 1.0, KEY_BAR_HEIGHT);
            cairo_fill(cr);
        }
        y += KEY_BAR_HEIGHT;
    }
    set_colour(cr, {0.1, 0.1, 0.1});
    set_font(cr, 11);
    cairo_set_line_width(cr, 1);
    for (const int steps : KEY_TICKS) {
        const double x = left + bar_width * std::log1p(steps) / scale;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y + 4);
        cairo_stroke(cr);
        show_text(cr, steps == KEY_TICKS[std::size(KEY_TICKS) - 1] ? std::to_string(steps) + "+" : std::to_string(steps), x,
                  y + 15, 0.5);
    }
}

}  // namespace

BasinFigureSize basin_figure_size(const BasinGrid& grid, const BasinKey& key) {
    const int panel = static_cast<int>(std::ceil(panel_height(key)));
    return {FIGURE_LEFT + grid.width + FIGURE_GAP + PANEL_WIDTH,
            FIGURE_TOP + std::max(grid.height, panel) + FIGURE_BOTTOM};
}

void draw_basins(cairo_t* cr, const BasinMap& map, const BasinKey& key) {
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
                const Rgb c = pixel_colour(key, map.root[i], map.steps[i]);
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

void draw_basin_figure(cairo_t* cr, const BasinMap& map, const BasinKey& key, BasinFigureSize size) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    set_colour(cr, {0.1, 0.1, 0.1});
    show_title(cr, key.title, size.width);
    cairo_save(cr);
    cairo_translate(cr, FIGURE_LEFT, FIGURE_TOP);
    draw_basins(cr, map, key);
    cairo_restore(cr);
    draw_map_axes(cr, map.grid, FIGURE_LEFT, FIGURE_TOP);
    draw_root_markers(cr, map.grid, key, FIGURE_LEFT, FIGURE_TOP);
    draw_panel(cr, key, FIGURE_LEFT + map.grid.width + FIGURE_GAP, FIGURE_TOP);
}

}  // namespace explore
