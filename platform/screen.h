// The screen's pixels per logical inch, measured once by the main window.
#pragma once

#include <cstdint>

namespace chronomap::platform {

struct ScreenResolution {
    std::int16_t x;  // LOGPIXELSX
    std::int16_t y;  // LOGPIXELSY
};

// Reads the primary screen's logical DPI and keeps it for the run.
ScreenResolution measure_screen_resolution();
// What was measured (96 x 96 before any measurement).
ScreenResolution screen_resolution();
// Tests set it directly.
void set_screen_resolution(ScreenResolution r);

// Screen length: inches times pixels per inch, truncated toward zero.
int inches(double factor, int pixels_per_inch);

}  // namespace chronomap::platform
