// Adding a place through the Location dialog of the real program, with real
// keys on a private X server, and saving it with Ctrl+S.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/x_session.h"
#include "zone/location.h"

namespace {

namespace fs = std::filesystem;
using chronomap::testing_support::make_session_folder;
using chronomap::testing_support::on_path;
using chronomap::testing_support::spawn;
using chronomap::testing_support::start_xvfb;
using chronomap::testing_support::stop;

// Runs an xdotool command line; its output, trimmed.
std::string xdotool(const std::string& args) {
    const std::string command = "timeout 20 xdotool " + args + " 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (const std::size_t nl = out.find('\n'); nl != std::string::npos) out.resize(nl);
    return out;
}

// The id of the visible window with that title, once there is one. xdotool
// gives up early when a window vanishes while it searches, so ask again.
std::string await_window(const std::string& title) {
    // Generous: a sanitizer build starting on a busy machine can take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string id = xdotool("search --sync --onlyvisible --name '^" + title + "$'");
        if (!id.empty()) return id;
    }
    return "";
}

class AddPlaceUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_path("Xvfb") || !on_path("xdotool") || !on_path("timeout"))
            GTEST_SKIP() << "Xvfb, xdotool or timeout is not installed";
        root_ = make_session_folder("chronomap-e2e");
        ASSERT_FALSE(root_.empty());
        start_x_server();
    }

    void TearDown() override {
        stop(app_);
        stop(xvfb_);
        if (!root_.empty()) fs::remove_all(root_);
    }

    void start_x_server() {
        display_ = start_xvfb(xvfb_);
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", display_.c_str(), 1);
    }

    void start_program() {
        app_ = spawn({CHRONOMAP_BINARY},
                     {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                      "XDG_RUNTIME_DIR=" + (root_ / "runtime").string()},
                     root_ / "work", "");
    }

    // Waits (bounded) until the file is complete in the working folder.
    bool await_file(int watch_fd, const std::string& name) {
        const fs::path file = root_ / "work" / name;
        for (;;) {
            if (fs::exists(file) && fs::file_size(file) > 0) return true;
            pollfd p{watch_fd, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return fs::exists(file);
            char events[4096];
            if (::read(watch_fd, events, sizeof events) <= 0) return false;
        }
    }

    fs::path root_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t app_ = -1;
};

TEST_F(AddPlaceUnderX, CtrlATypedNameTabOffsetAndEnterAddsAPlaceThatCtrlSSaves) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (root_ / "work").c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    start_program();

    const std::string window = await_window("Chronomap");
    ASSERT_FALSE(window.empty()) << "the main window never showed";
    // No window manager: give the window the keyboard ourselves.
    xdotool("windowfocus --sync " + window);
    xdotool("key ctrl+a");

    const std::string dialog = await_window("Location Time Zone Setup");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+A opened no Location dialog";
    xdotool("windowfocus --sync " + dialog);
    xdotool("type --delay 20 Lisbon");
    xdotool("key Tab");
    xdotool("type --delay 20 5.5");
    xdotool("key Return");

    // The keys queue behind Return, so Ctrl+S reaches the window once the
    // dialog has closed.
    xdotool("windowfocus --sync " + window);
    xdotool("key ctrl+s");
    ASSERT_TRUE(await_file(watch, "chronomp.dat")) << "Ctrl+S wrote no chronomp.dat";
    ::close(watch);
    EXPECT_TRUE(xdotool("search --onlyvisible --name '^Location Time Zone Setup$'").empty());

    std::ifstream in(root_ / "work" / "chronomp.dat", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4u + 2 * sizeof(chronomap::Location)) << "settings, the place, Local";
    chronomap::Location place;
    chronomap::Location local;
    std::memcpy(&place, bytes.data() + 4, sizeof place);
    std::memcpy(&local, bytes.data() + 4 + sizeof place, sizeof local);
    EXPECT_STREQ(place.name, "Lisbon");
    EXPECT_EQ(place.gmt_offset, 5.5f);
    EXPECT_EQ(place.is_local, 0);
    EXPECT_EQ(place.observes_dst, 0);
    EXPECT_EQ(place.dst_method, chronomap::kMethodNone);
    EXPECT_NE(local.is_local, 0);
}

}  // namespace
