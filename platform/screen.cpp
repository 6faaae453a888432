#include "platform/screen.h"
#include "platform/screen_testing.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

namespace chronomap::platform {

namespace {

ScreenResolution g_resolution{96, 96};
bool g_known = false;

std::int16_t pixels_per_inch(qreal dpi) {
    return static_cast<std::int16_t>(std::clamp(std::lround(dpi), 1L, 32767L));
}

}  // namespace

void use_screen_pixels() {
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

ScreenResolution measure_screen_resolution() {
    if (g_known) return g_resolution;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        g_resolution = {pixels_per_inch(screen->logicalDotsPerInchX()),
                        pixels_per_inch(screen->logicalDotsPerInchY())};
        g_known = true;
    }
    return g_resolution;
}

ScreenResolution screen_resolution() { return g_resolution; }

void set_screen_resolution(ScreenResolution r) {
    g_resolution = r;
    g_known = true;
}

int inches(double factor, int pixels_per_inch) {
    return static_cast<int>(std::trunc(factor * pixels_per_inch));
}

}  // namespace chronomap::platform
