#include "app/placement.h"

#include "platform/screen.h"

namespace chronomap::app {

QRect initial_outer_rect(int x, int y) {
    using platform::inches;
    const int width = x < 120 ? inches(3.2, x) : inches(3.1, x);
    return QRect(inches(0.3, x), inches(0.3, y), width, 4 * y);
}

}  // namespace chronomap::app
