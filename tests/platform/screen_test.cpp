#include <gtest/gtest.h>

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

#include "platform/screen_testing.h"

namespace chronomap::platform {
namespace {

TEST(Inches, EachProductIsTruncatedTowardZero) {
    struct Case {
        double factor;
        int ppi;
        int pixels;
    };
    const Case cases[] = {
        {0.3, 96, 28},  {0.2, 96, 19},  {0.15, 96, 14}, {0.14, 96, 13}, {3.2, 119, 380},
        {3.1, 120, 372}, {4.0, 120, 480}, {2.7, 96, 259}, {-0.3, 96, -28},
    };
    for (const Case& c : cases) EXPECT_EQ(inches(c.factor, c.ppi), c.pixels) << c.factor << " x " << c.ppi;
}

TEST(ScreenResolution, MeasuredFromThePrimaryScreenThenKept) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const ScreenResolution measured = measure_screen_resolution();
    EXPECT_EQ(measured.x, std::lround(screen->logicalDotsPerInchX()));
    EXPECT_EQ(measured.y, std::lround(screen->logicalDotsPerInchY()));

    // A value set for a test stands; measuring again does not read the screen.
    set_screen_resolution({120, 119});
    const ScreenResolution again = measure_screen_resolution();
    EXPECT_EQ(again.x, 120);
    EXPECT_EQ(again.y, 119);
    EXPECT_EQ(screen_resolution().x, 120);
    EXPECT_EQ(screen_resolution().y, 119);
}

}  // namespace
}  // namespace chronomap::platform
