// What the end-to-end tests need to run the real program on a private X
// server: processes that end with the test, a session folder, Xvfb, xdotool.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace chronomap::testing_support {

// Polls done() until it holds or the limit passes; the answer is done()'s last.
// The limit is generous: a sanitizer build starting on a busy machine is slow.
template <typename Done>
bool wait_for(Done done, std::chrono::milliseconds limit = std::chrono::seconds(45)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

[[nodiscard]] bool on_path(const std::string& tool);

// The lines of text that are not empty.
[[nodiscard]] std::vector<std::string> lines(const std::string& text);

// A process started for a test; it is ended when dropped, so nothing outlives
// the test that started it.
class Child {
public:
    Child() = default;
    // Starts argv in dir (empty: here) with env's "NAME=value" entries set and
    // its bare "NAME" entries removed, its output appended to log (empty:
    // nowhere). keep_fd stays open in it. When dropped it gets end_signal,
    // and SIGKILL if it has not ended 5 s later.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::filesystem::path& dir, const std::filesystem::path& log,
          int end_signal = SIGTERM, int keep_fd = -1);
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(end_signal_); }

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] bool running();
    // Its exit code once it has ended by itself within the limit.
    [[nodiscard]] std::optional<int> exit_code(
        std::chrono::milliseconds limit = std::chrono::seconds(45));
    // Asks it to end with sig and kills it when it has not ended 5 s later.
    void stop(int sig = SIGTERM);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;  // its wait status, once reaped
    int end_signal_ = SIGTERM;
};

// A private X server and a folder of its own for one test: work/ is the
// program's working directory, runtime/ its XDG_RUNTIME_DIR (so its
// single-instance lock is its own), config/ its XDG_CONFIG_HOME (its zone
// memory), and the logs lie beside them.
class XSession {
public:
    XSession() = default;
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    // Stops the server and removes the folder, unless it is to be kept.
    ~XSession();

    // Makes the folder, /tmp/prefix-XXXXXX, and starts Xvfb; false when
    // either could not be done.
    [[nodiscard]] bool start(const std::string& prefix);
    void keep_folder() { keep_folder_ = true; }

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] std::filesystem::path work() const { return root_ / "work"; }
    [[nodiscard]] std::filesystem::path program_log() const { return root_ / "chronomap.log"; }
    [[nodiscard]] const std::string& display() const { return display_; }

    // The program in dir on this display; every copy shares runtime/. env as
    // for Child, on top of the session's own.
    [[nodiscard]] Child start_program(const std::filesystem::path& dir,
                                      const std::vector<std::string>& env = {}) const;
    // The display goes as with a crash of the server: no goodbye to clients.
    void kill_server() { xvfb_.stop(SIGKILL); }

    // Runs a command line on this display, bounded; its whole output.
    std::string run(const std::string& command, int* status = nullptr) const;
    std::string xdotool(const std::string& args) const { return run("xdotool " + args); }

    // The ids of process pid's visible windows with exactly this title.
    [[nodiscard]] std::vector<std::string> windows(pid_t pid, const std::string& title) const;
    // The first such window once there is one; empty when none came.
    [[nodiscard]] std::string await_window(pid_t pid, const std::string& title) const;
    [[nodiscard]] std::size_t visible_windows(pid_t pid) const;
    // Keys go to the window that has the input focus, as a user's would.
    void press(const std::string& window, const std::string& keys) const;
    // File, then Exit, from the keyboard; false when the File menu did not open.
    [[nodiscard]] bool exit_by_menu(pid_t pid, const std::string& window) const;

private:
    std::filesystem::path root_;
    bool keep_folder_ = false;
    Child xvfb_;
    std::string display_;
};

// A test with its own X session. It is skipped when one of the tools is not
// installed; on a failure its folder is kept, and said where.
class XSessionTest : public ::testing::Test {
protected:
    explicit XSessionTest(std::string prefix, std::vector<std::string> extra_tools = {});
    // Fixtures that extend it start with this and stop when
    // IsSkipped() || HasFatalFailure().
    void SetUp() override;
    void TearDown() override;

    XSession x_;

private:
    std::string prefix_;
    std::vector<std::string> tools_;
};

}  // namespace chronomap::testing_support
