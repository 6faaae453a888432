#include "tests/support/x_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

#include "tests/support/skip.h"

namespace chronomap::testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool on_path(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const fs::path& dir, const fs::path& log, int end_signal, int keep_fd)
    : end_signal_(end_signal) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const std::string& entry : env) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            ::unsetenv(entry.c_str());
        } else {
            ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
    }
    const int out =
        ::open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    // Nothing of the test's own (pipes, watches) leaks into it.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      end_signal_(other.end_signal_) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        stop(end_signal_);
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        end_signal_ = other.end_signal_;
    }
    return *this;
}

bool Child::running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) {
        status_ = status;
    } else if (reaped < 0) {
        status_ = -1;  // gone without a status to give: no exit code
    }
    return !status_;
}

std::optional<int> Child::exit_code(std::chrono::milliseconds limit) {
    wait_for([this] { return !running(); }, limit);
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
}

void Child::stop(int sig) {
    if (!running()) return;
    ::kill(pid_, sig);
    if (sig != SIGKILL && wait_for([this] { return !running(); }, 5s)) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
}

XSession::~XSession() {
    // Terminated, not killed, so that it removes its lock file and socket.
    xvfb_.stop(SIGTERM);
    if (keep_folder_ || root_.empty()) return;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

bool XSession::start(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    root_ = pattern;
    std::error_code error;
    fs::create_directories(work(), error);
    if (error) return false;
    fs::create_directories(root_ / "runtime", error);
    if (error) return false;
    fs::permissions(root_ / "runtime", fs::perms::owner_all, error);
    if (error) return false;

    // Xvfb picks a free display itself and says which once it listens:
    // choosing a number here would race with tests starting alongside.
    int ready[2];
    if (::pipe(ready) != 0) return false;
    xvfb_ = Child({"Xvfb", "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp",
                   "-displayfd", std::to_string(ready[1])},
                  {}, "", root_ / "xvfb.log", SIGTERM, ready[1]);
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;  // EOF: it gave up
    ::close(ready[0]);
    if (number.empty()) {
        xvfb_.stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

Child XSession::start_program(const fs::path& dir, const std::vector<std::string>& env) const {
    std::vector<std::string> all = {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                                    "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
                                    "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                    "WAYLAND_DISPLAY", "SESSION_MANAGER"};
    // The tests' files hold the old default Local record, New York's: a
    // computer elsewhere would ask about it first.
    if (std::getenv("TZ") == nullptr) all.push_back("TZ=America/New_York");
    all.insert(all.end(), env.begin(), env.end());
    // Killed when dropped: a test that is over wants no save on the way out.
    return Child({CHRONOMAP_BINARY}, all, dir, program_log(), SIGKILL);
}

std::string XSession::run(const std::string& command, int* status) const {
    const std::string line = "DISPLAY=" + display_ + " timeout 20 " + command + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        out.append(buffer, n);
    const int rc = ::pclose(pipe.release());
    if (status != nullptr) *status = rc;
    return out;
}

std::vector<std::string> XSession::windows(pid_t pid, const std::string& title) const {
    return lines(xdotool("search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" +
                         title + "$'"));
}

std::string XSession::await_window(pid_t pid, const std::string& title) const {
    std::vector<std::string> found;
    wait_for([&] { return !(found = windows(pid, title)).empty(); });
    return found.empty() ? std::string() : found.front();
}

std::size_t XSession::visible_windows(pid_t pid) const {
    return lines(xdotool("search --onlyvisible --pid " + std::to_string(pid) + " .")).size();
}

void XSession::press(const std::string& window, const std::string& keys) const {
    xdotool("windowfocus --sync " + window);
    xdotool("key --clearmodifiers " + keys);
}

bool XSession::exit_by_menu(pid_t pid, const std::string& window) const {
    const std::size_t before = visible_windows(pid);
    press(window, "alt+f");
    const bool opened = wait_for([&] { return visible_windows(pid) > before; });
    xdotool("key x");
    return opened;
}

XSessionTest::XSessionTest(std::string prefix, std::vector<std::string> extra_tools)
    : prefix_(std::move(prefix)), tools_{"Xvfb", "xdotool", "timeout"} {
    tools_.insert(tools_.end(), extra_tools.begin(), extra_tools.end());
}

void XSessionTest::SetUp() {
    for (const std::string& tool : tools_)
        if (!on_path(tool)) CHRONOMAP_SKIP_MISSING(tool << " is not installed");
    ASSERT_TRUE(x_.start(prefix_)) << "no session folder, or Xvfb did not start";
}

void XSessionTest::TearDown() {
    if (!HasFailure()) return;
    x_.keep_folder();
    std::fprintf(stderr, "session folder kept: %s\n", x_.root().c_str());
}

}  // namespace chronomap::testing_support
