// The running program under its own Xvfb: its window, Ctrl+S, a second copy, a plain close.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/x_session.h"
#include "tests/tzdb/scoped_tz.h"
#include "tzdb/computer_zone.h"
#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::file_bytes;
using testing_support::lines;
using testing_support::record_bytes;
using testing_support::wait_for;

class RunningProgram : public testing_support::XSessionTest {
protected:
    RunningProgram() : XSessionTest("chronomap-e2e") {}
};

// The default state: no place, and the Local record of the computer's zone.
TEST_F(RunningProgram, OpensItsWindowAndCtrlSSavesTheDefaultState) {
    const tzdb::testing::ScopedTz tz("Asia/Kolkata");  // the program inherits it
    const fs::path folder = x_.work();
    Child chronomap = x_.start_program(folder);
    const std::string window = x_.await_window(chronomap.pid(), "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";
    EXPECT_FALSE(lines(x_.xdotool("search --onlyvisible --class chronomap")).empty());
    // 96 pixels per inch: 0.3 inch from the corner, 3.2 by 4 inches.
    const std::string geometry = x_.xdotool("getwindowgeometry " + window);
    EXPECT_NE(geometry.find("Position: 28,28"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 307x384"), std::string::npos) << geometry;

    x_.press(window, "ctrl+s");
    const fs::path file = folder / "chronomp.dat";
    ASSERT_TRUE(wait_for([&] { return fs::exists(file) && fs::file_size(file) == 80; }))
        << "no 80-byte chronomp.dat";
    const Location kolkata =
        tzdb::make_computer_local(tzdb::ZoneSources::from_environment(), read_clock()).record;
    ASSERT_EQ(kolkata.gmt_offset, 5.5f);
    const std::string expected = std::string(4, '\0') + record_bytes(kolkata);
    EXPECT_EQ(file_bytes(file), expected);

    EXPECT_TRUE(x_.exit_by_menu(chronomap.pid(), window)) << "the File menu did not open";
    EXPECT_EQ(chronomap.exit_code(), 0);
    EXPECT_EQ(file_bytes(file), expected);
}

TEST_F(RunningProgram, SecondCopyShowsItsBoxAndEndsWhileTheFirstRuns) {
    Child first = x_.start_program(x_.work());
    const std::string window = x_.await_window(first.pid(), "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";

    const fs::path second_folder = x_.root() / "second";
    ASSERT_TRUE(fs::create_directory(second_folder));
    Child second = x_.start_program(second_folder);
    const std::string box = x_.await_window(second.pid(), "Time Zone");
    ASSERT_FALSE(box.empty()) << "the second copy showed no Time Zone box";
    EXPECT_TRUE(x_.windows(second.pid(), "Chronomap").empty());
    EXPECT_TRUE(second.running()) << "it waits for the box to be dismissed";

    x_.press(box, "Return");
    EXPECT_EQ(second.exit_code(), 0);
    EXPECT_TRUE(fs::is_empty(second_folder));
    EXPECT_TRUE(first.running());
    EXPECT_EQ(x_.windows(first.pid(), "Chronomap").size(), 1u);

    EXPECT_TRUE(x_.exit_by_menu(first.pid(), window)) << "the File menu did not open";
    EXPECT_EQ(first.exit_code(), 0);
}

TEST_F(RunningProgram, ClosingWithoutAChangeWritesNothing) {
    const fs::path folder = x_.work();
    Child chronomap = x_.start_program(folder);
    const std::string window = x_.await_window(chronomap.pid(), "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";
    EXPECT_TRUE(x_.exit_by_menu(chronomap.pid(), window)) << "the File menu did not open";
    EXPECT_EQ(chronomap.exit_code(), 0);
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace chronomap
