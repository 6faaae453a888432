#include "ui/main/layout.h"

#include "platform/screen.h"

namespace chronomap::layout {

using platform::inches;

Metrics metrics(int x, int y) {
    return Metrics{
        inches(0.2, x),   // margin
        inches(0.17, y),  // row height
        inches(1.35, x),  // name column
        inches(0.15, y),  // name font
        inches(0.15, y),  // line font
        inches(0.14, y),  // time-column font
    };
}

ChildRects child_rects(int x, int y, int w, int h) {
    // Each product is truncated on its own before it is added to anything.
    const int m = inches(0.2, x);
    return ChildRects{
        QRect(w - m - 2 * x, inches(0.04, y), 2 * x, inches(0.16, y)),
        QRect(m, inches(0.21, y), w - 2 * m, inches(0.2, y)),
        QRect(m, inches(0.51, y), w - 2 * m, h - inches(0.8, y)),
        QRect(m, h - inches(0.2, y), status_line_width(x), inches(0.22, y)),
    };
}

int clock_line_width(int x) { return 2 * x; }
int status_line_width(int x) { return inches(2.7, x); }

}  // namespace chronomap::layout
