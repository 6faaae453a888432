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

#include "zone/location.h"

namespace {

namespace fs = std::filesystem;

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Starts argv[0] with extra environment in dir; keep_fd stays open in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& dir = "", int keep_fd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
    for (const std::string& e : env) ::putenv(::strdup(e.c_str()));
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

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
        char pattern[] = "/tmp/chronomap-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
        start_x_server();
    }

    void TearDown() override {
        stop(app_);
        stop(xvfb_);
        if (!root_.empty()) fs::remove_all(root_);
    }

    void start_x_server() {
        // Xvfb picks a free display itself and says which on the pipe once it
        // listens: choosing a number here raced with tests starting alongside.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        xvfb_ = spawn({"Xvfb", "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp",
                       "-displayfd", std::to_string(ready[1])},
                      {}, "", ready[1]);
        ::close(ready[1]);
        std::string number;
        char c = 0;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;  // EOF: it gave up
        ::close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
    }

    void start_program() {
        app_ = spawn({CHRONOMAP_BINARY},
                     {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                      "XDG_RUNTIME_DIR=" + (root_ / "runtime").string()},
                     (root_ / "work").string());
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
