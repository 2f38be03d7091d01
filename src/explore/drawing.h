// Text, colour and tick helpers shared by the charts and the basin figure.
// Internal to the explore library.
#pragma once

#include <string>
#include <vector>

#include "explore/explore.h"

namespace explore {

void set_font(cairo_t* cr, double size, bool bold = false);
double text_width(cairo_t* cr, const std::string& text);
// Text placed by its anchor: ax 0 left, 0.5 centre, 1 right; y the baseline.
void show_text(cairo_t* cr, const std::string& text, double x, double y, double ax);
// A bold title centred at the top, set smaller when wider than the picture.
void show_title(cairo_t* cr, const std::string& title, double width);
void set_colour(cairo_t* cr, Rgb c);
// Six significant digits: tick labels and legends.
std::string number_text(double value);
// A step of 1, 2 or 5 times a power of ten giving about `wanted` intervals.
double nice_step(double span, int wanted);
// The multiples k * step from min to max, ends included to within a
// millionth of a step (so -2.05 by 0.05 is a tick), the one at zero exact.
std::vector<double> tick_values(double min, double max, double step);

}  // namespace explore
