// The running program under its own Xvfb: its window, Ctrl+S, a second copy, a plain close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/x_session.h"
#include "zone/location.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;
using testing_support::on_path;
using testing_support::wait_for;

fs::path make_temp_dir(const char* what) {
    std::string pattern = (fs::temp_directory_path() / (std::string("chronomap-e2e-") + what + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;  // mkdtemp makes it 0700, as a runtime directory must be
}

class Process {
public:
    Process(const std::vector<std::string>& argv, const fs::path& cwd, const Env& env, const fs::path& log) {
        pid_ = fork();
        if (pid_ != 0) return;
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        const int out = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ~Process() { stop(SIGKILL); }
    // Asks it to end with sig, and kills it when it has not ended within the limit.
    void stop(int sig, std::chrono::milliseconds limit = 0ms) {
        if (!running()) return;
        kill(pid_, sig);
        if (sig != SIGKILL && wait_for([this] { return !running(); }, limit)) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        status_ = 0;
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0 || status_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return !status_;
    }
    // The exit code once it has ended by itself within the limit.
    std::optional<int> exit_code(std::chrono::milliseconds limit = 15s) {
        wait_for([this] { return !running(); }, limit);
        if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command with the test's display and gives its output.
std::string output_of(const std::string& display, const std::string& command, int* status = nullptr) {
    const std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    const int rc = pclose(pipe.release());
    if (status != nullptr) *status = rc;
    return out;
}

class Xvfb {
public:
    // Terminated, not killed, so that it removes its lock file and socket.
    ~Xvfb() {
        if (server_) server_->stop(SIGTERM, 5s);
    }

    // The first display from 100 up that has no lock file and on which our own server comes up.
    bool start(const fs::path& log) {
        for (int n = 100; n < 200; ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            const std::string name = ":" + std::to_string(n);
            server_ = std::make_unique<Process>(
                std::vector<std::string>{"Xvfb", name, "-noreset", "-nolisten", "tcp", "-screen", "0",
                                         "1280x1024x24"},
                fs::path(), Env{}, log);
            const bool up = wait_for([&] { return !server_->running() || ours(n); }, 10s);
            if (up && server_->running()) {
                display_ = name;
                return true;
            }
            server_->stop(SIGTERM, 5s);  // another test took the number first
            server_.reset();
        }
        return false;
    }
    const std::string& display() const { return display_; }

private:
    bool ours(int n) {
        std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
        long pid = 0;
        if (!(lock >> pid) || pid != server_->pid()) return false;
        int status = -1;
        output_of(":" + std::to_string(n), "xdotool getdisplaygeometry", &status);
        return status == 0;
    }

    std::unique_ptr<Process> server_;
    std::string display_;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        logs_ = make_temp_dir("logs");
        runtime_ = make_temp_dir("runtime");
        ASSERT_FALSE(logs_.empty());
        ASSERT_FALSE(runtime_.empty());
        ASSERT_TRUE(x_.start(logs_ / "xvfb.log")) << "no Xvfb display could be started";
    }
    void TearDown() override {
        std::error_code ignored;
        for (const fs::path& dir : made_) fs::remove_all(dir, ignored);
        if (HasFailure()) {
            std::fprintf(stderr, "logs kept in %s\n", logs_.c_str());
        } else {
            fs::remove_all(logs_, ignored);
        }
        fs::remove_all(runtime_, ignored);
    }

    fs::path empty_folder() {
        made_.push_back(make_temp_dir("work"));
        return made_.back();
    }

    // One copy of the program in folder; every copy of a test shares the user's runtime directory.
    std::unique_ptr<Process> start_chronomap(const fs::path& folder) {
        const Env env{{"DISPLAY", x_.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", runtime_.string()}};
        return std::make_unique<Process>(std::vector<std::string>{CHRONOMAP_BINARY}, folder, env,
                                         logs_ / "chronomap.log");
    }

    std::string xdotool(const std::string& args, int* status = nullptr) {
        return output_of(x_.display(), "xdotool " + args, status);
    }

    // The visible windows of a process with this exact title.
    std::vector<std::string> windows(const Process& p, const std::string& title) {
        return lines(xdotool("search --all --onlyvisible --pid " + std::to_string(p.pid()) + " --name '^" + title +
                             "$'"));
    }

    std::string wait_for_window(const Process& p, const std::string& title) {
        std::vector<std::string> found;
        wait_for([&] { return !(found = windows(p, title)).empty(); });
        return found.empty() ? std::string() : found.front();
    }

    // Keys go to the window that has the input focus, as a user's would.
    void press(const std::string& window, const std::string& keys) {
        xdotool("windowfocus --sync " + window);
        xdotool("key --clearmodifiers " + keys);
    }

    // File, then Exit, from the keyboard.
    void exit_by_menu(Process& p, const std::string& window) {
        const auto visible = [&] {
            return lines(xdotool("search --onlyvisible --pid " + std::to_string(p.pid()) + " .")).size();
        };
        const std::size_t before = visible();
        press(window, "alt+f");
        EXPECT_TRUE(wait_for([&] { return visible() > before; })) << "the File menu did not open";
        xdotool("key x");
    }

    Xvfb x_;
    fs::path logs_;
    fs::path runtime_;
    std::vector<fs::path> made_;
};

TEST_F(RunningProgram, OpensItsWindowAndCtrlSSavesTheDefaultState) {
    const fs::path folder = empty_folder();
    auto chronomap = start_chronomap(folder);
    const std::string window = wait_for_window(*chronomap, "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";
    EXPECT_FALSE(lines(xdotool("search --onlyvisible --class chronomap")).empty());
    // 96 pixels per inch: 0.3 inch from the corner, 3.2 by 4 inches.
    const std::string geometry = xdotool("getwindowgeometry " + window);
    EXPECT_NE(geometry.find("Position: 28,28"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 307x384"), std::string::npos) << geometry;

    press(window, "ctrl+s");
    const fs::path file = folder / "chronomp.dat";
    ASSERT_TRUE(wait_for([&] { return fs::exists(file) && fs::file_size(file) == 80; })) << "no 80-byte chronomp.dat";
    const Location local = make_default_local();
    std::string expected(4, '\0');
    expected.append(reinterpret_cast<const char*>(&local), sizeof local);
    EXPECT_EQ(file_bytes(file), expected);

    exit_by_menu(*chronomap, window);
    EXPECT_EQ(chronomap->exit_code(), 0);
    EXPECT_EQ(file_bytes(file), expected);
}

TEST_F(RunningProgram, SecondCopyShowsItsBoxAndEndsWhileTheFirstRuns) {
    auto first = start_chronomap(empty_folder());
    const std::string window = wait_for_window(*first, "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";

    const fs::path second_folder = empty_folder();
    auto second = start_chronomap(second_folder);
    const std::string box = wait_for_window(*second, "Time Zone");
    ASSERT_FALSE(box.empty()) << "the second copy showed no Time Zone box";
    EXPECT_TRUE(windows(*second, "Chronomap").empty());
    EXPECT_TRUE(second->running()) << "it waits for the box to be dismissed";

    press(box, "Return");
    EXPECT_EQ(second->exit_code(), 0);
    EXPECT_TRUE(fs::is_empty(second_folder));
    EXPECT_TRUE(first->running());
    EXPECT_EQ(windows(*first, "Chronomap").size(), 1u);

    exit_by_menu(*first, window);
    EXPECT_EQ(first->exit_code(), 0);
}

TEST_F(RunningProgram, ClosingWithoutAChangeWritesNothing) {
    const fs::path folder = empty_folder();
    auto chronomap = start_chronomap(folder);
    const std::string window = wait_for_window(*chronomap, "Chronomap");
    ASSERT_FALSE(window.empty()) << "no Chronomap window";
    exit_by_menu(*chronomap, window);
    EXPECT_EQ(chronomap->exit_code(), 0);
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace chronomap
