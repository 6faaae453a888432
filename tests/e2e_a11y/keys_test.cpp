// The running program from the keyboard alone, with no window manager: F1,
// Delete, the keyboard after a refused OK, and moves of the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/locations_file.h"
#include "tests/support/places.h"
#include "tests/support/x_session.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::place;
using testing_support::wait_for;

class Keys : public testing_support::XSessionTest {
protected:
    Keys() : XSessionTest("chronomap-keys") {}

    // Keys to whichever window has the input focus now: no focusing first,
    // as a user who cannot click would type.
    void type(const std::string& keys) const { x_.xdotool("key --clearmodifiers " + keys); }
};

TEST_F(Keys, F1InTheWindowOpensTheHelp) {
    Child chronomap = x_.start_program(x_.work());
    const std::string window = x_.await_window(chronomap.pid(), "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";
    x_.press(window, "F1");
    EXPECT_FALSE(x_.await_window(chronomap.pid(), "Chronomap Help").empty());
}

TEST_F(Keys, AfterARefusedOkTheKeyboardIsTheDialogsAndF1OpensTheHelp) {
    Child chronomap = x_.start_program(x_.work());
    const std::string window = x_.await_window(chronomap.pid(), "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";
    // Away from every window: keys must not reach one by lying under the pointer.
    x_.xdotool("mousemove --sync 1000 740");
    x_.press(window, "ctrl+a");
    const std::string dialog = x_.await_window(chronomap.pid(), "Location Time Zone Setup");
    ASSERT_FALSE(dialog.empty()) << "no Location dialog";
    type("Return");  // no name: refused
    const std::string box = x_.await_window(chronomap.pid(), "Location");
    ASSERT_FALSE(box.empty()) << "no refusal";
    type("Return");
    ASSERT_TRUE(wait_for([&] { return x_.windows(chronomap.pid(), "Location").empty(); }));
    // The keyboard is the dialog's again: typing reaches it.
    type("F1");
    EXPECT_FALSE(x_.await_window(chronomap.pid(), "Chronomap Help").empty())
        << "F1 after the refusal reached no window";
    EXPECT_EQ(x_.windows(chronomap.pid(), "Location Time Zone Setup").size(), 1u);
}

TEST_F(Keys, DeleteInTheListAsksAndDeletesTheSelectedPlace) {
    testing_support::write_locations_file(
        x_.work() / "chronomp.dat", {},
        testing_support::with_default_local({place("Oslo", 1.0f), place("Paris", 1.0f)}));
    Child chronomap = x_.start_program(x_.work());
    const std::string window = x_.await_window(chronomap.pid(), "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";
    x_.press(window, "Delete");  // in the type-ahead box: nothing to ask
    x_.press(window, "Down Delete");
    const std::string confirm = x_.await_window(chronomap.pid(), "Confirm");
    ASSERT_FALSE(confirm.empty()) << "Delete in the list asked nothing";
    type("Return");
    ASSERT_TRUE(wait_for([&] { return x_.windows(chronomap.pid(), "Confirm").empty(); }));
    x_.press(window, "ctrl+s");
    const fs::path file = x_.work() / "chronomp.dat";
    EXPECT_TRUE(wait_for([&] { return fs::file_size(file) == 4 + 2 * 76; }))
        << "one place and the Local record";
    EXPECT_NE(testing_support::file_bytes(file).find("Paris"), std::string::npos);
    EXPECT_EQ(testing_support::file_bytes(file).find("Oslo"), std::string::npos);
}

TEST_F(Keys, MovesOfTheWindowAreKept) {
    Child chronomap = x_.start_program(x_.work());
    const std::string window = x_.await_window(chronomap.pid(), "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";
    for (const char* to : {"200 150", "40 300", "500 20"}) {
        x_.xdotool("windowmove --sync " + window + " " + to);
        std::string at = to;
        at.replace(at.find(' '), 1, ",");
        EXPECT_TRUE(wait_for(
            [&] {
                return x_.xdotool("getwindowgeometry " + window).find("Position: " + at) !=
                       std::string::npos;
            },
            std::chrono::seconds(5)))
            << "moved to " << to << ", now " << x_.xdotool("getwindowgeometry " + window);
    }
}

}  // namespace
}  // namespace chronomap
