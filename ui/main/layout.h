// Sizes of the main window's children and of the list rows, worked out from
// the screen's pixels per logical inch. Pure functions: testable at any dpi.
#pragma once

#include <QRect>

namespace chronomap::layout {

struct Metrics {
    int margin;              // M, left and right of the box and the list
    int row_height;          // every list row
    int name_column;         // N: the name column's right edge, the clock text's left
    int name_font_height;    // cell heights of the three fonts
    int line_font_height;
    int time_font_height;
};

Metrics metrics(int logpixelsx, int logpixelsy);

struct ChildRects {
    QRect clock_line;   // top right, the computer's own time
    QRect type_ahead;   // the one-line search box
    QRect list;         // the places
    QRect status_line;  // the computer's zone, along the bottom
};

// w and h: the client area (the central widget) in pixels.
ChildRects child_rects(int logpixelsx, int logpixelsy, int w, int h);

// The two lines' widths, which do not depend on the client area.
int clock_line_width(int logpixelsx);
int status_line_width(int logpixelsx);

}  // namespace chronomap::layout
