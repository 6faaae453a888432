// Where the main window opens: its outer edges, caption and menu bar included.
#pragma once

#include <QRect>

namespace chronomap::app {

// 0.3 inch from the screen's top-left corner, 3.2 inches wide (3.1 from 120
// pixels per inch up) and 4 inches high.
[[nodiscard]] QRect initial_outer_rect(int pixels_per_inch_x, int pixels_per_inch_y);

}  // namespace chronomap::app
