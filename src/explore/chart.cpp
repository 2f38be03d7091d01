// A chart: axes with ticks and labels (linear, or decades on a logarithmic
// y axis), series as lines with markers or as dots, vertical marks, guide
// lines and a legend.  Everything is drawn in the surface's units, so the
// same code serves PNG pixels and SVG/PDF points.
#include <cairo.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

#include "chart_layout.h"
#include "drawing.h"
#include "explore/explore.h"

namespace explore {

namespace {

// Lays out and draws a chart onto a cairo context. draw_chart scales pictures smaller than 640×400
// down from a layout of at least that size, then calls layout_chart to choose the plot box, the
// legend's place and a box for each mark's label. A Frame, built from the data ranges and the plot
// box, maps data values to surface units; it is rebuilt whenever the plot box changes, because
// every position depends on the box's size. Drawing runs in a fixed order: background, title and
// axes, then marks, guides, series and mark labels clipped to the plot, then the plot border and
// the legend on top. The text, number and tick helpers after the anonymous namespace are also used
// outside it.
constexpr double LEFT = 90, RIGHT = 24, TOP = 48, BOTTOM = 64;
constexpr double TICK = 6;
constexpr const char* FONT = "DejaVu Sans";
constexpr double LEGEND_LINE = 18, LEGEND_SAMPLE = 30, LEGEND_MARGIN = 10;
constexpr double MARK_LABEL_SIZE = 11, MARK_LABEL_LINE = 14, LABEL_GAP = 5;
// A series with at most this many points is drawn with large dots, so that
// a lone point is seen even on a mark's line.
constexpr std::size_t SPARSE_POINTS = 100;
constexpr Rgb TEXT_COLOUR{0.1, 0.1, 0.1};
// draw_chart scales by the smaller ratio below these. For a 320×400 picture the scale is 0.5, so
// the layout is done at 640×800.
constexpr double SMALLEST_LAYOUT_WIDTH = 640, SMALLEST_LAYOUT_HEIGHT = 400;

struct Range {
    double min, max;
};

// Holds a plot box and the data ranges shown across it. The mapping functions divide by each
// range's span, so each range must have max above min.
struct Frame {
    double left, top, width, height;  // the plot area
    Range x, y;                        // y in log10 units on a log axis
    bool log_y;
};

// A linear map from data to surface units. With x from 0 to 10, left 90 and width 526, x = 5 maps
// to 90 + 263 = 353.
double to_x(const Frame& f, double x) { return f.left + (x - f.x.min) / (f.x.max - f.x.min) * f.width; }
// Flips the axis so that larger values sit higher. On a log axis the value is taken to log10
// first, so callers filter out y ≤ 0 with drawable.
double to_y(const Frame& f, double y) {
    const double v = f.log_y ? std::log10(y) : y;
    return f.top + f.height - (v - f.y.min) / (f.y.max - f.y.min) * f.height;
}

// Rejects NaN and infinities, and any y ≤ 0 on a log axis, where log10 would give −inf or NaN.
bool drawable(const Frame& f, double x, double y) { return std::isfinite(x) && std::isfinite(y) && (!f.log_y || y > 0); }

// Gives the x or y extent of every drawable point, with y in log10 units on a log axis. Mark
// positions widen only the x range.
Range data_range(const Chart& chart, bool along_x, bool log_y) {
    Range r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const Series& s : chart.series)
        for (std::size_t i = 0; i < s.x.size(); ++i) {
            if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i]) || (log_y && s.y[i] <= 0)) continue;
            const double v = along_x ? s.x[i] : (log_y ? std::log10(s.y[i]) : s.y[i]);
            r.min = std::min(r.min, v);
            r.max = std::max(r.max, v);
        }
    if (along_x)
        for (const Mark& m : chart.marks) {
            r.min = std::min(r.min, m.x);
            r.max = std::max(r.max, m.x);
        }
    // With no usable value, min is still +inf and max −inf, so the test fails and the range falls
    // back to 0..1.
    if (!(r.min <= r.max)) r = {0, 1};
    // A single value v becomes v−1..v+1, so the span is never zero.
    if (r.min == r.max) r = {r.min - 1, r.max + 1};
    return r;
}

// On a log axis the y range is widened to whole decades: data from 0.003 to 0.5 has logs
// −2.52..−0.30, which become −3..0.
Frame make_frame(const Chart& chart, const Box& plot) {
    Frame f{plot.left, plot.top, plot.width, plot.height, data_range(chart, true, false),
            data_range(chart, false, chart.log_y), chart.log_y};
    if (f.log_y) {
        f.y = {std::floor(f.y.min), std::ceil(f.y.max)};
        if (f.y.min == f.y.max) f.y.max += 1;
    } else {
        // Counts and errors start at zero; the top is rounded up to a tick.
        const double step = nice_step(f.y.max - std::min(0.0, f.y.min), 6);
        f.y = {std::min(0.0, std::floor(f.y.min / step) * step), std::ceil(f.y.max / step) * step};
        // Keeps the span positive, since to_y divides by it.
        if (f.y.max <= f.y.min) f.y.max = f.y.min + step;
    }
    return f;
}

// About one x tick label per 110 units of width, so that they never touch.
int x_ticks_wanted(const Frame& f) { return std::max(2, static_cast<int>(f.width / 110)); }

// Puts a tick and a centred label at each multiple of the step inside the x range, then the axis
// label 50 units below the plot. A plot 526 wide asks for 4 ticks.
void draw_x_axis(cairo_t* cr, const Frame& f, const std::string& label) {
    set_font(cr, 13);
    const double step = nice_step(f.x.max - f.x.min, x_ticks_wanted(f));
    for (const double v : tick_values(f.x.min, f.x.max, step)) {
        const double x = to_x(f, v);
        cairo_move_to(cr, x, f.top + f.height);
        cairo_line_to(cr, x, f.top + f.height + TICK);
        cairo_stroke(cr);
        show_text(cr, number_text(v), x, f.top + f.height + TICK + 15, 0.5);
    }
    set_font(cr, 15);
    show_text(cr, label, f.left + f.width / 2, f.top + f.height + 50, 0.5);
}

// "10" with the exponent raised and smaller, right-aligned at x.
void show_power_of_ten(cairo_t* cr, int exponent, double x, double y) {
    // The exponent is measured and drawn first, at size 10 and 7 units higher, so that "10" at
    // size 13 can be placed just left of it. The font is left at size 13.
    const std::string power = number_text(exponent);
    set_font(cr, 10);
    const double power_width = text_width(cr, power);
    show_text(cr, power, x, y - 7, 1.0);
    set_font(cr, 13);
    show_text(cr, "10", x - power_width - 1, y, 1.0);
}

void draw_y_axis(cairo_t* cr, const Frame& f, const std::string& label) {
    const double right = f.left;
    // Labels at least 22 units apart.
    const int wanted = std::max(2, static_cast<int>(f.height / 22));
    if (f.log_y) {
        const int first = static_cast<int>(f.y.min), last = static_cast<int>(f.y.max);
        // Labels every ceil(decades / wanted) decades. For decades −12..0 with 5 wanted, (12 + 4)
        // / 5 = 3, so 10^−12, 10^−9, 10^−6, 10^−3 and 10^0 are labelled.
        const int every = std::max(1, (last - first + wanted - 1) / wanted);
        for (int e = first; e <= last; ++e) {
            const double y = to_y(f, std::pow(10.0, e));
            const bool labelled = (e - first) % every == 0;
            // Unlabelled decades get a tick of half length.
            cairo_move_to(cr, right - (labelled ? TICK : TICK / 2), y);
            cairo_line_to(cr, right, y);
            cairo_stroke(cr);
            if (labelled) show_power_of_ten(cr, e, right - TICK - 3, y + 5);
            // Minor ticks at 2..9 times the decade when decades are wide enough to show them.
            if (f.height / (last - first) >= 40 && e < last)
                for (int m = 2; m <= 9; ++m) {
                    const double ym = to_y(f, m * std::pow(10.0, e));
                    cairo_move_to(cr, right - TICK / 2, ym);
                    cairo_line_to(cr, right, ym);
                    cairo_stroke(cr);
                }
        }
    } else {
        set_font(cr, 13);
        // A linear axis gets at most 6 labels, however tall the plot is.
        const double step = nice_step(f.y.max - f.y.min, std::min(6, wanted));
        for (const double v : tick_values(f.y.min, f.y.max, step)) {
            const double y = to_y(f, v);
            cairo_move_to(cr, right - TICK, y);
            cairo_line_to(cr, right, y);
            cairo_stroke(cr);
            show_text(cr, number_text(v), right - TICK - 3, y + 5, 1.0);
        }
    }
    set_font(cr, 15);
    cairo_save(cr);
    // Translating before rotating turns the label about its own centre, at x = 22 and the plot's
    // mid-height.
    cairo_translate(cr, 22, f.top + f.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    show_text(cr, label, 0, 0, 0.5);
    cairo_restore(cr);
}

// Dash lengths are in user units, and the count passed must match each array's length.
void set_line_style(cairo_t* cr, LineStyle style) {
    static constexpr double dashed[] = {7, 4}, dotted[] = {1.5, 3}, dash_dot[] = {7, 3, 1.5, 3};
    switch (style) {
        case LineStyle::solid: cairo_set_dash(cr, nullptr, 0, 0); break;
        case LineStyle::dashed: cairo_set_dash(cr, dashed, 2, 0); break;
        case LineStyle::dotted: cairo_set_dash(cr, dotted, 2, 0); break;
        case LineStyle::dash_dot: cairo_set_dash(cr, dash_dot, 4, 0); break;
    }
}

// A closed path of the marker's shape around (x, y), of about the area of a
// circle of radius r.
void marker_path(cairo_t* cr, MarkerShape shape, double x, double y, double r) {
    // A new sub-path keeps each marker apart from the one before, so that many markers can build
    // one path and be filled once.
    cairo_new_sub_path(cr);
    switch (shape) {
        case MarkerShape::circle: cairo_arc(cr, x, y, r, 0, 2 * M_PI); break;
        // A square of side 1.8r has area 3.24r², close to πr² ≈ 3.14r².
        case MarkerShape::square: cairo_rectangle(cr, x - 0.9 * r, y - 0.9 * r, 1.8 * r, 1.8 * r); break;
        case MarkerShape::triangle:
            cairo_move_to(cr, x, y - 1.35 * r);
            cairo_line_to(cr, x + 1.2 * r, y + 0.75 * r);
            cairo_line_to(cr, x - 1.2 * r, y + 0.75 * r);
            cairo_close_path(cr);
            break;
        case MarkerShape::diamond:
            cairo_move_to(cr, x, y - 1.3 * r);
            cairo_line_to(cr, x + 1.3 * r, y);
            cairo_line_to(cr, x, y + 1.3 * r);
            cairo_line_to(cr, x - 1.3 * r, y);
            cairo_close_path(cr);
            break;
    }
}

// The downward triangle on the bottom edge where a curve's value became
// exactly 0, which a logarithmic axis cannot show.
void zero_marker_path(cairo_t* cr, double x, double bottom) {
    // A triangle 11 wide and 10 tall, with its apex on the plot's bottom edge.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x - 5.5, bottom - 10);
    cairo_line_to(cr, x + 5.5, bottom - 10);
    cairo_line_to(cr, x, bottom);
    cairo_close_path(cr);
}

// The index of a log-axis curve's first exact 0.
std::optional<std::size_t> zero_after_curve(const Frame& f, const Series& s) {
    // Dot series and linear axes never get the zero mark: a zero on a dot series is simply not
    // drawn.
    if (!f.log_y || s.style != SeriesStyle::lines) return std::nullopt;
    for (std::size_t i = 0; i < s.x.size(); ++i)
        if (s.y[i] == 0 && std::isfinite(s.x[i])) return i;
    return std::nullopt;
}

bool is_sparse(const Series& s) { return s.x.size() <= SPARSE_POINTS; }

// Dots become one path filled once. A lines series is stroked as pieces broken at undrawable
// points, then gets the zero mark, then markers on top of the line.
void draw_series(cairo_t* cr, const Frame& f, const Series& s) {
    set_colour(cr, s.colour);
    if (s.style == SeriesStyle::dots) {
        const double r = is_sparse(s) ? 4.5 : 1.8;
        for (std::size_t i = 0; i < s.x.size(); ++i)
            if (drawable(f, s.x[i], s.y[i])) marker_path(cr, s.marker, to_x(f, s.x[i]), to_y(f, s.y[i]), r);
        cairo_fill(cr);
        return;
    }
    cairo_set_line_width(cr, 1.8);
    set_line_style(cr, s.line);
    bool pen_down = false;
    // For y = 1, NaN, 3 on a log axis the NaN lifts the pen, so two pieces are drawn. A lone point
    // strokes nothing, and only its marker shows it.
    for (std::size_t i = 0; i < s.x.size(); ++i) {
        if (!drawable(f, s.x[i], s.y[i])) {
            pen_down = false;
            continue;
        }
        if (pen_down) cairo_line_to(cr, to_x(f, s.x[i]), to_y(f, s.y[i]));
        else cairo_move_to(cr, to_x(f, s.x[i]), to_y(f, s.y[i]));
        pen_down = true;
    }
    cairo_stroke(cr);
    // Only the first exact 0 gets a mark.
    if (const std::optional<std::size_t> zero = zero_after_curve(f, s)) {
        const double x = to_x(f, s.x[*zero]), bottom = f.top + f.height;
        // The point before the 0 falls to the zero mark, dotted.
        if (*zero > 0 && drawable(f, s.x[*zero - 1], s.y[*zero - 1])) {
            set_line_style(cr, LineStyle::dotted);
            cairo_move_to(cr, to_x(f, s.x[*zero - 1]), to_y(f, s.y[*zero - 1]));
            cairo_line_to(cr, x, bottom - 10);
            cairo_stroke(cr);
        }
        zero_marker_path(cr, x, bottom);
        cairo_fill(cr);
    }
    // Clears the series' dash so that it does not carry into later strokes on this context.
    cairo_set_dash(cr, nullptr, 0, 0);
    for (std::size_t i = 0; i < s.x.size(); ++i)
        if (drawable(f, s.x[i], s.y[i])) marker_path(cr, s.marker, to_x(f, s.x[i]), to_y(f, s.y[i]), 3.0);
    cairo_fill(cr);
}

constexpr double BAND_WIDTH = 7, BAND_ALPHA = 0.3;

// A band is a wide, translucent, solid stroke with round caps. Any other guide is a thin, opaque,
// dotted line.
void guide_style(cairo_t* cr, const Guide& g) {
    cairo_set_source_rgba(cr, g.colour.r, g.colour.g, g.colour.b, g.band ? BAND_ALPHA : 1.0);
    cairo_set_line_width(cr, g.band ? BAND_WIDTH : 1.4);
    set_line_style(cr, g.band ? LineStyle::solid : LineStyle::dotted);
    cairo_set_line_cap(cr, g.band ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
}

void draw_guides(cairo_t* cr, const Frame& f, std::span<const Guide> guides) {
    for (const Guide& g : guides) {
        // A guide with either end undrawable is skipped whole, not cut short.
        if (!drawable(f, g.x0, g.y0) || !drawable(f, g.x1, g.y1)) continue;
        guide_style(cr, g);
        cairo_move_to(cr, to_x(f, g.x0), to_y(f, g.y0));
        cairo_line_to(cr, to_x(f, g.x1), to_y(f, g.y1));
        cairo_stroke(cr);
    }
    // Restores the solid dash and butt cap that other drawing expects.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

bool any_zero_end(const Frame& f, std::span<const Series> series) {
    return std::any_of(series.begin(), series.end(), [&](const Series& s) { return zero_after_curve(f, s).has_value(); });
}

// The legend's rows: one per series, one per guide, and one for the zero
// mark if a curve has one.
std::size_t legend_rows(const Frame& f, const Chart& chart) {
    return chart.series.size() + chart.guides.size() + (any_zero_end(f, chart.series) ? 1 : 0);
}

constexpr const char* ZERO_LEGEND = "error exactly 0 (off the log axis)";

// Rows go series first, then guides, then the zero row. The label starts as the zero text and is
// replaced on series and guide rows. Row i is centred at top + 4 + 18(i + 0.5), so row 0 sits 13
// below the box top.
void draw_legend(cairo_t* cr, const Frame& f, const Box& box, const Chart& chart) {
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    set_font(cr, 12);
    // middle is the centre of the sample, where the marker goes.
    const double x0 = box.left + 6, middle = x0 + LEGEND_SAMPLE / 2;
    const std::size_t series = chart.series.size(), guides = chart.guides.size();
    for (std::size_t i = 0; i < legend_rows(f, chart); ++i) {
        const double y = box.top + 4 + LEGEND_LINE * (static_cast<double>(i) + 0.5);
        std::string label = ZERO_LEGEND;
        if (i < series) {
            const Series& s = chart.series[i];
            label = s.label;
            set_colour(cr, s.colour);
            if (s.style == SeriesStyle::lines) {
                cairo_set_line_width(cr, 1.8);
                set_line_style(cr, s.line);
                cairo_move_to(cr, x0, y);
                cairo_line_to(cr, x0 + LEGEND_SAMPLE, y);
                cairo_stroke(cr);
                cairo_set_dash(cr, nullptr, 0, 0);
            }
            // Dot markers are slightly larger here, as dots have no line to mark them.
            marker_path(cr, s.marker, middle, y, s.style == SeriesStyle::dots ? 3.8 : 3.0);
            cairo_fill(cr);
        } else if (i < series + guides) {
            const Guide& g = chart.guides[i - series];
            label = g.label;
            guide_style(cr, g);
            cairo_move_to(cr, x0 + 3, y);
            cairo_line_to(cr, x0 + LEGEND_SAMPLE - 3, y);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        } else {
            set_colour(cr, TEXT_COLOUR);
            // Lowering the apex by 5 puts the triangle from y−5 to y+5, centred on the row.
            zero_marker_path(cr, middle, y + 5);
            cairo_fill(cr);
        }
        set_colour(cr, TEXT_COLOUR);
        // The text baseline is 4 below the row centre, which centres 12-unit text roughly on the
        // row.
        show_text(cr, label, x0 + LEGEND_SAMPLE + 6, y + 4, 0.0);
    }
}

// Whether the segment from a to b passes through the box (Liang-Barsky).
bool segment_meets_box(double ax, double ay, double bx, double by, const Box& box) {
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {ax - box.left, box.left + box.width - ax, ay - box.top, box.top + box.height - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
    }
    return t0 <= t1;
}

// Whether anything of the data (points, the lines between them, marks and
// guides) lies under the box.
bool covers_data(const Frame& f, const Chart& chart, const Box& box) {
    for (const Series& s : chart.series) {
        bool have_previous = false;
        double px = 0, py = 0;
        for (std::size_t i = 0; i < s.x.size(); ++i) {
            if (!drawable(f, s.x[i], s.y[i])) {
                have_previous = false;
                continue;
            }
            const double x = to_x(f, s.x[i]), y = to_y(f, s.y[i]);
            const bool joined = have_previous && s.style == SeriesStyle::lines;
            // Without a joined previous point the segment shrinks to the point itself.
            if (segment_meets_box(joined ? px : x, joined ? py : y, x, y, box)) return true;
            px = x;
            py = y;
            have_previous = true;
        }
    }
    for (const Mark& m : chart.marks)
        if (segment_meets_box(to_x(f, m.x), f.top, to_x(f, m.x), f.top + f.height, box)) return true;
    for (const Guide& g : chart.guides)
        if (drawable(f, g.x0, g.y0) && drawable(f, g.x1, g.y1) &&
            segment_meets_box(to_x(f, g.x0), to_y(f, g.y0), to_x(f, g.x1), to_y(f, g.y1), box))
            return true;
    return false;
}

bool has_points(const Frame& f, const Series& s) {
    for (std::size_t i = 0; i < s.x.size(); ++i)
        if (drawable(f, s.x[i], s.y[i])) return true;
    return false;
}

}  // namespace

void set_font(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Uses the advance, which includes the spacing after the last glyph, not the ink's extent.
double text_width(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// ax is the fraction of the width left of x: 0 left-aligns, 0.5 centres and 1 right-aligns. y is
// the baseline.
void show_text(cairo_t* cr, const std::string& text, double x, double y, double ax) {
    cairo_move_to(cr, x - ax * text_width(cr, text), y);
    cairo_show_text(cr, text.c_str());
}

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Writes at most 6 significant digits in the shorter of fixed or exponent form.
// 0.30000000000000004 gives "0.3" and 1234567 gives "1.23457e+06".
std::string number_text(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    assert(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

// Gives the smallest of 1, 2, 5 or 10 times a power of ten that is at least span / wanted. For
// span 40 and 4 wanted, raw is 10, the power is 10 and the step is 10.
double nice_step(double span, int wanted) {
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= raw) return m * power;
    return 10.0 * power;
}

std::vector<double> tick_values(double min, double max, double step) {
    std::vector<double> ticks;
    // The tolerance keeps end ticks that rounding would drop: 0.3 / 0.1 is 2.9999999999999996, and
    // without it floor would give 2 and lose the tick at 0.3.
    const double first = std::ceil(min / step - 1e-6), last = std::floor(max / step + 1e-6);
    // ceil can give −0.0, and −0.0 × step would print as "-0". −0.0 compares equal to 0, so it is
    // replaced by 0.0.
    for (double k = first; k <= last; ++k) ticks.push_back(k == 0 ? 0.0 : k * step);
    return ticks;
}

void show_title(cairo_t* cr, const std::string& title, double width) {
    set_font(cr, 17, true);
    const double title_width = text_width(cr, title);
    // Shrinks the font in proportion: a 700-wide title in a 640-wide picture gets size 17 × 620 /
    // 700 ≈ 15.1.
    if (title_width > width - 20) set_font(cr, 17 * (width - 20) / title_width, true);
    show_text(cr, title, width / 2, 30, 0.5);
}

bool boxes_overlap(const Box& a, const Box& b) {
    // Strict comparisons, so boxes that only touch at an edge do not overlap.
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

// The plot starts inset by the fixed margins. A legend is placed only when there are series, and
// the mark labels are placed against the final frame.
ChartLayout layout_chart(cairo_t* cr, const Chart& chart, double width, double height) {
    ChartLayout layout{{LEFT, TOP, width - LEFT - RIGHT, height - TOP - BOTTOM}, {0, 0, 0, 0}, false, {}};
    Frame f = make_frame(chart, layout.plot);
    if (!chart.series.empty()) {
        set_font(cr, 12);
        // The zero row's text counts toward the width only when some curve has that row.
        double widest = text_width(cr, ZERO_LEGEND) * (any_zero_end(f, chart.series) ? 1 : 0);
        for (const Series& s : chart.series) widest = std::max(widest, text_width(cr, s.label));
        for (const Guide& g : chart.guides) widest = std::max(widest, text_width(cr, g.label));
        // The 18 covers 6 units of padding before the sample, 6 between sample and text and 6
        // after the text.
        const double w = LEGEND_SAMPLE + 18 + widest;
        const double h = LEGEND_LINE * static_cast<double>(legend_rows(f, chart)) + 8;
        const Box& p = layout.plot;
        // Inside the plot, in the first corner that covers no data; the top
        // corners leave a row for the marks' labels.
        const double top = p.top + 22, bottom = p.top + p.height - h - LEGEND_MARGIN;
        const double right = p.left + p.width - w - LEGEND_MARGIN, left = p.left + LEGEND_MARGIN;
        layout.legend_outside = true;
        // Corners are tried top-right, top-left, bottom-right, then bottom-left.
        for (const Box& corner : {Box{right, top, w, h}, Box{left, top, w, h}, Box{right, bottom, w, h}, Box{left, bottom, w, h}})
            if (corner.top >= p.top && corner.left >= p.left && !covers_data(f, chart, corner)) {
                layout.legend = corner;
                layout.legend_outside = false;
                break;
            }
        if (layout.legend_outside) {
            // Beside the plot, which gives up the room, when that leaves it
            // two fifths of the width: a narrower plot still reads, covered
            // curves do not.
            const double narrower = p.width - w - LEGEND_MARGIN;
            // For a picture 800 wide the plot is 686. A legend 200 wide leaves 476, which is at
            // least 320, so the legend goes beside the plot.
            if (narrower >= 0.4 * width) {
                layout.plot.width = narrower;
                layout.legend = Box{layout.plot.left + narrower + LEGEND_MARGIN, p.top, w, h};
                // The narrower plot changes the x mapping, and the mark labels below must use the
                // new one.
                f = make_frame(chart, layout.plot);
            } else {
                layout.legend = Box{right, top, w, h};  // no room beside: over the data, as the last resort
                layout.legend_outside = false;
            }
        }
    }
    // Each mark's label right of its line, else left of it, in the first row
    // where it meets no other label and not the legend.
    set_font(cr, MARK_LABEL_SIZE);
    std::vector<std::size_t> by_x(chart.marks.size());
    for (std::size_t i = 0; i < by_x.size(); ++i) by_x[i] = i;
    // Labels are placed from left to right. std::sort leaves the order of marks with equal x
    // unspecified.
    std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) { return chart.marks[a].x < chart.marks[b].x; });
    // A width of 0 means no place was found, and draw_chart skips such labels.
    layout.mark_labels.assign(chart.marks.size(), Box{0, 0, 0, 0});
    std::vector<Box> placed;
    // A legend beside the plot cannot meet labels inside it, so only a legend inside the plot is
    // an obstacle.
    if (!layout.legend_outside && layout.legend.width > 0) placed.push_back(layout.legend);
    for (const std::size_t i : by_x) {
        const double x = to_x(f, chart.marks[i].x), w = text_width(cr, chart.marks[i].label) + 2;
        // Each row is 14 units lower. The search gives up once a row's top passes the plot's
        // bottom.
        for (int row = 0;; ++row) {
            const double top = f.top + 3 + row * MARK_LABEL_LINE;
            bool done = false;
            for (const double left : {x + 3, x - 3 - w}) {
                const Box box{left, top, w, MARK_LABEL_LINE - 1};
                if (left < f.left || left + w > f.left + f.width) continue;
                // Apart by a blank's width, so that two labels never read as one.
                const Box spaced{left - LABEL_GAP, top, w + 2 * LABEL_GAP, MARK_LABEL_LINE - 1};
                if (std::none_of(placed.begin(), placed.end(), [&](const Box& other) { return boxes_overlap(spaced, other); })) {
                    layout.mark_labels[i] = box;
                    placed.push_back(box);
                    done = true;
                    break;
                }
            }
            // On giving up, the mark keeps its zero-width box.
            if (done || top > f.top + f.height) break;
        }
    }
    return layout;
}

bool chart_has_points(const Chart& chart) {
    // Only drawable matters here, and it depends only on log_y, so any plot box will do.
    const Frame f = make_frame(chart, Box{0, 0, 1, 1});
    return std::any_of(chart.series.begin(), chart.series.end(),
                       [&](const Series& s) { return has_points(f, s) || zero_after_curve(f, s).has_value(); });
}

void draw_chart(cairo_t* cr, const Chart& chart, double width, double height) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A small picture is the chart of the smallest laid-out size, scaled
    // down whole: text shrinks with the plot instead of crowding it.
    const double scale = std::min({1.0, width / SMALLEST_LAYOUT_WIDTH, height / SMALLEST_LAYOUT_HEIGHT});
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    // The layout then works in unscaled units, of at least 640 by 400.
    width /= scale;
    height /= scale;
    const ChartLayout layout = layout_chart(cr, chart, width, height);
    // Built from the laid-out plot, which may have been narrowed for the legend.
    const Frame f = make_frame(chart, layout.plot);

    set_colour(cr, TEXT_COLOUR);
    show_title(cr, chart.title, width);
    cairo_set_line_width(cr, 1);
    draw_x_axis(cr, f, chart.x_label);
    draw_y_axis(cr, f, chart.y_label);

    // Marks, guides, series, mark labels and the empty-chart message are clipped to the plot.
    cairo_save(cr);
    cairo_rectangle(cr, f.left, f.top, f.width, f.height);
    cairo_clip(cr);
    for (const Mark& m : chart.marks) {
        const double x = to_x(f, m.x);
        set_colour(cr, m.colour);
        cairo_set_line_width(cr, 1.2);
        set_line_style(cr, m.dashed ? LineStyle::dashed : LineStyle::solid);
        cairo_move_to(cr, x, f.top);
        cairo_line_to(cr, x, f.top + f.height);
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    draw_guides(cr, f, chart.guides);
    for (const Series& s : chart.series) draw_series(cr, f, s);
    set_font(cr, MARK_LABEL_SIZE);
    for (std::size_t i = 0; i < chart.marks.size(); ++i) {
        const Box& box = layout.mark_labels[i];
        if (box.width == 0) continue;  // no free place: the line speaks alone
        cairo_rectangle(cr, box.left, box.top, box.width, box.height);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_fill(cr);
        set_colour(cr, chart.marks[i].colour);
        // The baseline is 3 above the box bottom: top + 13 − 3.
        show_text(cr, chart.marks[i].label, box.left + 1, box.top + box.height - 3, 0.0);
    }
    if (!chart_has_points(chart)) {
        set_colour(cr, TEXT_COLOUR);
        set_font(cr, 15);
        show_text(cr, NOTHING_TO_DRAW, f.left + f.width / 2, f.top + f.height / 2, 0.5);
    }
    cairo_restore(cr);

    // The border is drawn after the clip is removed, so its full width shows. The legend comes
    // last, so it lies over the data and the border.
    set_colour(cr, TEXT_COLOUR);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, f.left, f.top, f.width, f.height);
    cairo_stroke(cr);
    if (layout.legend.width > 0) draw_legend(cr, f, layout.legend, chart);
    cairo_restore(cr);
}

}  // namespace explore
