// The screen's pixels per logical inch, measured once by the main window.
// Tests set it through screen_testing.h.
#pragma once

#include <cstdint>

namespace chronomap::platform {

struct ScreenResolution {
    std::int16_t x;  // LOGPIXELSX
    std::int16_t y;  // LOGPIXELSY
};

// Before the QApplication is made: Qt's own high-DPI scaling off, unless the
// user's QT_ENABLE_HIGHDPI_SCALING asks otherwise. The program lays out from
// the screen's dpi itself; Qt's factor on top (1.25 at 120 dpi) would make the
// window 384 x 480 instead of 372 x 480, and blur text at 1.5 or 2.
void use_screen_pixels();

// Reads the primary screen's logical DPI and keeps it for the run.
[[nodiscard]] ScreenResolution measure_screen_resolution();
// What was measured (96 x 96 before any measurement).
[[nodiscard]] ScreenResolution screen_resolution();

// Screen length: inches times pixels per inch, truncated toward zero.
[[nodiscard]] int inches(double factor, int pixels_per_inch);

}  // namespace chronomap::platform
