// The screen's pixels per logical inch, measured once by the main window.
// Tests set it through screen_testing.h.
#pragma once

#include <cstdint>

namespace chronomap::platform {

struct ScreenResolution {
    std::int16_t x;  // LOGPIXELSX
    std::int16_t y;  // LOGPIXELSY
};

// Reads the primary screen's logical DPI and keeps it for the run.
[[nodiscard]] ScreenResolution measure_screen_resolution();
// What was measured (96 x 96 before any measurement).
[[nodiscard]] ScreenResolution screen_resolution();

// Screen length: inches times pixels per inch, truncated toward zero.
[[nodiscard]] int inches(double factor, int pixels_per_inch);

}  // namespace chronomap::platform
