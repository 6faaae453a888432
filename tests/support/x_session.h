// What the end-to-end tests need to run the real program on a private X
// server: start and stop processes, wait for a condition, start Xvfb.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

inline bool on_path(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts argv in dir (empty: here) with extra "NAME=value" environment, its
// output to log (empty: nowhere); keep_fd stays open in the child.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::filesystem::path& dir, const std::filesystem::path& log,
                   int keep_fd = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const std::string& e : env) ::putenv(::strdup(e.c_str()));
    const int out =
        ::open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Asks it to end, then makes sure; gives the exit status if it ended by itself.
inline int stop(pid_t& pid, int sig = SIGTERM) {
    if (pid <= 0) return -1;
    int status = -1;
    ::kill(pid, sig);
    if (!wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                  std::chrono::seconds(5))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
    return status;
}

// A new folder for one run of the program: work/ is its working directory,
// runtime/ its private runtime directory (so its single-instance lock is its
// own). Empty when it could not be made.
inline std::filesystem::path make_session_folder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "work");
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    return root;
}

// Starts Xvfb on a display it picks itself (choosing a number here would race
// with tests starting alongside) and gives that display, ":N", once it
// listens; empty when it did not start.
inline std::string start_xvfb(pid_t& xvfb) {
    int ready[2];
    if (::pipe(ready) != 0) return "";
    xvfb = spawn({"Xvfb", "-screen", "0", "1024x768x24", "-noreset", "-nolisten", "tcp",
                  "-displayfd", std::to_string(ready[1])},
                 {}, "", "", ready[1]);
    ::close(ready[1]);
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;  // EOF: it gave up
    ::close(ready[0]);
    if (number.empty()) {
        stop(xvfb);
        return "";
    }
    return ":" + number;
}

}  // namespace chronomap::testing_support
