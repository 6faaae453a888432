// The window's size follows the desktop's Xft.dpi through the program's own
// layout alone: the toolkit adds no scale factor of its own.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/x_session.h"

namespace chronomap {
namespace {

using testing_support::Child;

class ScreenDpi : public testing_support::XSessionTest {
protected:
    ScreenDpi() : XSessionTest("chronomap-dpi", {"xprop"}) {}

    // What Qt reads as the desktop's dpi: Xft.dpi in the root window's resources.
    void set_xft_dpi(int dpi) const {
        int status = 0;
        x_.run("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \"$(printf 'Xft.dpi:\\t" +
                   std::to_string(dpi) + "\\n')\"",
               &status);
        ASSERT_EQ(status, 0) << "could not set Xft.dpi";
    }
};

TEST_F(ScreenDpi, TheWindowIsLaidOutAtTheDesktopsDpiWithNoScalingOfTheToolkit) {
    const struct {
        int dpi;
        const char* size;  // outer size without a window manager: client and menu bar
    } cases[] = {{96, "307x384"}, {120, "372x480"}, {192, "595x768"}};
    for (const auto& c : cases) {
        set_xft_dpi(c.dpi);
        Child chronomap = x_.start_program(x_.work(), {"QT_ENABLE_HIGHDPI_SCALING"});
        const std::string window = x_.await_window(chronomap.pid(), "Chronomap");
        ASSERT_FALSE(window.empty()) << "no window at " << c.dpi << " dpi";
        const std::string geometry = x_.xdotool("getwindowgeometry " + window);
        EXPECT_NE(geometry.find(std::string("Geometry: ") + c.size), std::string::npos)
            << c.dpi << " dpi: " << geometry;
        chronomap.stop();
    }
}

}  // namespace
}  // namespace chronomap
