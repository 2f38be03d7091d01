// A chart: axes with ticks and labels (linear, or decades on a logarithmic
// y axis), series as lines with markers or as dots, vertical marks, and a
// legend.  Everything is drawn in the surface's units, so the same code
// serves PNG pixels and SVG/PDF points.
#include <cairo.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

#include "explore/explore.h"

namespace explore {

namespace {

constexpr double LEFT = 90, RIGHT = 24, TOP = 48, BOTTOM = 64;
constexpr double TICK = 6;
constexpr const char* FONT = "DejaVu Sans";

struct Range {
    double min, max;
};

struct Frame {
    double left, top, width, height;  // the plot area
    Range x, y;                        // y in log10 units on a log axis
    bool log_y;
};

double to_x(const Frame& f, double x) { return f.left + (x - f.x.min) / (f.x.max - f.x.min) * f.width; }
double to_y(const Frame& f, double y) {
    const double v = f.log_y ? std::log10(y) : y;
    return f.top + f.height - (v - f.y.min) / (f.y.max - f.y.min) * f.height;
}

bool drawable(const Frame& f, double x, double y) { return std::isfinite(x) && std::isfinite(y) && (!f.log_y || y > 0); }

void set_font(cairo_t* cr, double size, bool bold = false) {
    cairo_select_font_face(cr, FONT, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double text_width(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Text placed by its anchor: ax 0 left, 0.5 centre, 1 right; y the baseline.
void show_text(cairo_t* cr, const std::string& text, double x, double y, double ax) {
    cairo_move_to(cr, x - ax * text_width(cr, text), y);
    cairo_show_text(cr, text.c_str());
}

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

std::string number_text(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    assert(result.ec == std::errc{});
    return std::string(text, result.ptr);
}

// A step of 1, 2 or 5 times a power of ten giving about `wanted` intervals.
double nice_step(double span, int wanted) {
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= raw) return m * power;
    return 10.0 * power;
}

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
    if (!(r.min <= r.max)) r = {0, 1};
    if (r.min == r.max) r = {r.min - 1, r.max + 1};
    return r;
}

Frame make_frame(const Chart& chart, double width, double height) {
    Frame f{LEFT, TOP, width - LEFT - RIGHT, height - TOP - BOTTOM, data_range(chart, true, false),
            data_range(chart, false, chart.log_y), chart.log_y};
    if (f.log_y) {
        f.y = {std::floor(f.y.min), std::ceil(f.y.max)};
        if (f.y.min == f.y.max) f.y.max += 1;
    } else {
        // Counts and errors start at zero; the top is rounded up to a tick.
        const double step = nice_step(f.y.max - std::min(0.0, f.y.min), 6);
        f.y = {std::min(0.0, std::floor(f.y.min / step) * step), std::ceil(f.y.max / step) * step};
        if (f.y.max <= f.y.min) f.y.max = f.y.min + step;
    }
    return f;
}

void draw_x_axis(cairo_t* cr, const Frame& f, const std::string& label) {
    set_font(cr, 13);
    const double step = nice_step(f.x.max - f.x.min, 8);
    for (double v = std::ceil(f.x.min / step) * step; v <= f.x.max + step * 1e-9; v += step) {
        const double x = to_x(f, v);
        cairo_move_to(cr, x, f.top + f.height);
        cairo_line_to(cr, x, f.top + f.height + TICK);
        cairo_stroke(cr);
        show_text(cr, number_text(std::fabs(v) < step * 1e-9 ? 0.0 : v), x, f.top + f.height + TICK + 15, 0.5);
    }
    set_font(cr, 15);
    show_text(cr, label, f.left + f.width / 2, f.top + f.height + 50, 0.5);
}

// "10" with the exponent raised and smaller, right-aligned at x.
void show_power_of_ten(cairo_t* cr, int exponent, double x, double y) {
    const std::string power = number_text(exponent);
    set_font(cr, 10);
    const double power_width = text_width(cr, power);
    show_text(cr, power, x, y - 7, 1.0);
    set_font(cr, 13);
    show_text(cr, "10", x - power_width - 1, y, 1.0);
}

void draw_y_axis(cairo_t* cr, const Frame& f, const std::string& label) {
    const double right = f.left;
    if (f.log_y) {
        const int first = static_cast<int>(f.y.min), last = static_cast<int>(f.y.max);
        const int every = std::max(1, (last - first + 11) / 12);  // at most about 12 labels
        for (int e = first; e <= last; ++e) {
            const double y = to_y(f, std::pow(10.0, e));
            const bool labelled = (e - first) % every == 0;
            cairo_move_to(cr, right - (labelled ? TICK : TICK / 2), y);
            cairo_line_to(cr, right, y);
            cairo_stroke(cr);
            if (labelled) show_power_of_ten(cr, e, right - TICK - 3, y + 5);
            // Minor ticks at 2..9 times the decade when decades are wide enough to show them.
            if (last - first <= 8 && e < last)
                for (int m = 2; m <= 9; ++m) {
                    const double ym = to_y(f, m * std::pow(10.0, e));
                    cairo_move_to(cr, right - TICK / 2, ym);
                    cairo_line_to(cr, right, ym);
                    cairo_stroke(cr);
                }
        }
    } else {
        set_font(cr, 13);
        const double step = nice_step(f.y.max - f.y.min, 6);
        for (double v = f.y.min; v <= f.y.max + step * 1e-9; v += step) {
            const double y = to_y(f, v);
            cairo_move_to(cr, right - TICK, y);
            cairo_line_to(cr, right, y);
            cairo_stroke(cr);
            show_text(cr, number_text(v), right - TICK - 3, y + 5, 1.0);
        }
    }
    set_font(cr, 15);
    cairo_save(cr);
    cairo_translate(cr, 22, f.top + f.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    show_text(cr, label, 0, 0, 0.5);
    cairo_restore(cr);
}

void draw_marks(cairo_t* cr, const Frame& f, std::span<const Mark> marks) {
    set_font(cr, 11);
    for (const Mark& m : marks) {
        const double x = to_x(f, m.x);
        set_colour(cr, m.colour);
        cairo_set_line_width(cr, 1.2);
        const double dash[] = {5, 4};
        cairo_set_dash(cr, dash, m.dashed ? 2 : 0, 0);
        cairo_move_to(cr, x, f.top);
        cairo_line_to(cr, x, f.top + f.height);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        show_text(cr, m.label, x + 4, f.top + 14, 0.0);
    }
}

void draw_series(cairo_t* cr, const Frame& f, const Series& s) {
    set_colour(cr, s.colour);
    if (s.style == SeriesStyle::dots) {
        for (std::size_t i = 0; i < s.x.size(); ++i)
            if (drawable(f, s.x[i], s.y[i])) cairo_rectangle(cr, to_x(f, s.x[i]) - 1.6, to_y(f, s.y[i]) - 1.6, 3.2, 3.2);
        cairo_fill(cr);
        return;
    }
    cairo_set_line_width(cr, 1.8);
    const double dash[] = {7, 4};
    cairo_set_dash(cr, dash, s.dashed ? 2 : 0, 0);
    bool pen_down = false;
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
    cairo_set_dash(cr, nullptr, 0, 0);
    for (std::size_t i = 0; i < s.x.size(); ++i)
        if (drawable(f, s.x[i], s.y[i])) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, to_x(f, s.x[i]), to_y(f, s.y[i]), 2.6, 0, 2 * M_PI);
        }
    cairo_fill(cr);
}

void draw_legend(cairo_t* cr, const Frame& f, std::span<const Series> series) {
    if (series.empty()) return;
    set_font(cr, 12);
    double widest = 0;
    for (const Series& s : series) widest = std::max(widest, text_width(cr, s.label));
    const double line = 18, sample = 30;
    const double w = sample + 16 + widest, h = line * static_cast<double>(series.size()) + 8;
    const double x0 = f.left + f.width - w - 10, y0 = f.top + 22;
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (std::size_t i = 0; i < series.size(); ++i) {
        const Series& s = series[i];
        const double y = y0 + 4 + line * (static_cast<double>(i) + 0.5);
        set_colour(cr, s.colour);
        if (s.style == SeriesStyle::dots) {
            cairo_rectangle(cr, x0 + 6 + sample / 2 - 3, y - 3, 6, 6);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 1.8);
            const double dash[] = {7, 4};
            cairo_set_dash(cr, dash, s.dashed ? 2 : 0, 0);
            cairo_move_to(cr, x0 + 6, y);
            cairo_line_to(cr, x0 + 6 + sample, y);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
            cairo_arc(cr, x0 + 6 + sample / 2, y, 2.6, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        show_text(cr, s.label, x0 + 12 + sample, y + 4, 0.0);
    }
}

}  // namespace

void draw_chart(cairo_t* cr, const Chart& chart, double width, double height) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const Frame f = make_frame(chart, width, height);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    set_font(cr, 17, true);
    show_text(cr, chart.title, width / 2, 30, 0.5);
    cairo_set_line_width(cr, 1);
    draw_x_axis(cr, f, chart.x_label);
    draw_y_axis(cr, f, chart.y_label);

    cairo_save(cr);
    cairo_rectangle(cr, f.left, f.top, f.width, f.height);
    cairo_clip(cr);
    draw_marks(cr, f, chart.marks);
    for (const Series& s : chart.series) draw_series(cr, f, s);
    cairo_restore(cr);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, f.left, f.top, f.width, f.height);
    cairo_stroke(cr);
    draw_legend(cr, f, chart.series);
}

}  // namespace explore
