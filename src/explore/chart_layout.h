// Where a chart's parts go, decided before anything is drawn: the plot
// area, the legend (inside the plot where it covers no data, beside it
// otherwise) and the labels of the vertical marks (in rows, so that none
// overlaps another).  Internal to the explore library and its tests.
#pragma once

#include <vector>

#include "explore/explore.h"

namespace explore {

struct Box {
    double left, top, width, height;
};

bool boxes_overlap(const Box& a, const Box& b);

struct ChartLayout {
    Box plot;
    Box legend;                  // width 0 when there is no legend
    bool legend_outside;         // beside the plot, which is narrower for it
    std::vector<Box> mark_labels;  // one per chart.marks entry, in order
};

// Text is measured with cr's font machinery; nothing is drawn.
ChartLayout layout_chart(cairo_t* cr, const Chart& chart, double width, double height);

}  // namespace explore
