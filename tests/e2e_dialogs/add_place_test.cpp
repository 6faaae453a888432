// Adding a place through the Location dialog of the real program, with real
// keys on a private X server, and saving it with Ctrl+S.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/x_session.h"
#include "zone/location.h"

namespace {

namespace fs = std::filesystem;
using chronomap::testing_support::Child;
using chronomap::testing_support::file_bytes;

class AddPlaceUnderX : public chronomap::testing_support::XSessionTest {
protected:
    AddPlaceUnderX() : XSessionTest("chronomap-e2e") {}

    // Starts the program, opens Add with Ctrl+A, sends the dialog these
    // xdotool commands, saves with Ctrl+S and reads the one place and Local back.
    void add_and_save(std::initializer_list<const char*> keys, chronomap::Location& place,
                      chronomap::Location& local) {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, x_.work().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
        Child app = x_.start_program(x_.work());

        const std::string window = x_.await_window(app.pid(), "Chronomap");
        ASSERT_FALSE(window.empty()) << "the main window never showed";
        // No window manager: press() gives the window the keyboard itself.
        x_.press(window, "ctrl+a");

        const std::string dialog = x_.await_window(app.pid(), "Location Time Zone Setup");
        ASSERT_FALSE(dialog.empty()) << "Ctrl+A opened no Location dialog";
        x_.xdotool("windowfocus --sync " + dialog);
        for (const char* k : keys) x_.xdotool(k);

        // The keys queue behind Return, so Ctrl+S reaches the window once the
        // dialog has closed.
        x_.press(window, "ctrl+s");
        ASSERT_TRUE(await_file(watch, "chronomp.dat")) << "Ctrl+S wrote no chronomp.dat";
        ::close(watch);
        EXPECT_TRUE(x_.windows(app.pid(), "Location Time Zone Setup").empty());

        const std::string bytes = file_bytes(x_.work() / "chronomp.dat");
        ASSERT_EQ(bytes.size(), 4u + 2 * sizeof(chronomap::Location)) << "settings, the place, Local";
        std::memcpy(&place, bytes.data() + 4, sizeof place);
        std::memcpy(&local, bytes.data() + 4 + sizeof place, sizeof local);
    }

    // Waits (bounded) until the file is complete in the working folder.
    bool await_file(int watch_fd, const std::string& name) {
        const fs::path file = x_.work() / name;
        for (;;) {
            if (fs::exists(file) && fs::file_size(file) > 0) return true;
            pollfd p{watch_fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return fs::exists(file);
            char events[4096];
            if (::read(watch_fd, events, sizeof events) <= 0) return false;
        }
    }
};

TEST_F(AddPlaceUnderX, CtrlATypedNameTabOffsetAndEnterAddsAPlaceThatCtrlSSaves) {
    chronomap::Location place, local;
    ASSERT_NO_FATAL_FAILURE(add_and_save({"type --delay 20 Lisbon", "key Tab", "type --delay 20 5.5",
                                          "key Return"},
                                         place, local));
    EXPECT_STREQ(place.name, "Lisbon");
    EXPECT_EQ(place.gmt_offset, 5.5f);
    EXPECT_EQ(place.is_local, 0);
    EXPECT_EQ(place.observes_dst, 0);
    EXPECT_EQ(place.dst_method, chronomap::kMethodNone);
    EXPECT_NE(local.is_local, 0);
}

// The list of places found, with real keys: "genev", the first line, OK.
TEST_F(AddPlaceUnderX, TypingGenevChoosingTheFirstLineAndOkAddsGenevaWithItsZone) {
    chronomap::Location place, local;
    ASSERT_NO_FATAL_FAILURE(add_and_save({"type --delay 20 genev", "key Down Return Return"}, place, local));
    // Geneva's zone in every tzdata release: GMT+1 with the European rule.
    EXPECT_STREQ(place.name, "Geneve");
    EXPECT_EQ(place.gmt_offset, 1.0f);
    EXPECT_EQ(place.observes_dst, 1);
    EXPECT_EQ(place.dst_method, chronomap::kMethodEuropean);
}

}  // namespace
