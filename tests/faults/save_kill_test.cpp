// A process saving over and over, killed at random moments: chronomp.dat is
// always one whole file, the one before or the one after, never torn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "store/files.h"
#include "tests/faults/save_loop_contents.h"

extern char** environ;

namespace chronomap::testing {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The saving process, its stdout on a pipe: one byte per finished save.
class SaveLoop {
public:
    explicit SaveLoop(const fs::path& file) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const std::string path = file.string();
        char* argv[] = {const_cast<char*>(SAVE_LOOP), const_cast<char*>(path.c_str()), nullptr};
        if (::posix_spawn(&pid_, SAVE_LOOP, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        saves_ = fds[0];
    }
    ~SaveLoop() {
        kill();
        if (saves_ >= 0) ::close(saves_);
    }
    SaveLoop(const SaveLoop&) = delete;
    SaveLoop& operator=(const SaveLoop&) = delete;

    // Waits, bounded, until n more saves have finished.
    bool await_saves(int n) {
        while (n > 0) {
            pollfd p{saves_, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return false;
            char done[64];
            const ssize_t got = ::read(saves_, done, std::min<std::size_t>(sizeof done, n));
            if (got <= 0) return false;
            n -= static_cast<int>(got);
        }
        return true;
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    bool started() const { return pid_ > 0 && saves_ >= 0; }

private:
    pid_t pid_ = -1;
    int saves_ = -1;
};

TEST(SaveKilledAtRandom, FileIsAlwaysTheOldOrTheNewOneWhole) {
    char pattern[] = "/tmp/chronomap-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path file = dir / "chronomp.dat";
    const std::string first = save_loop::file_of(save_loop::contents(0));
    const std::string second = save_loop::file_of(save_loop::contents(1));
    std::ofstream(file, std::ios::binary) << first;

    const unsigned seed = std::random_device{}();
    RecordProperty("seed", static_cast<int>(seed));
    std::mt19937 random(seed);
    constexpr int kKills = 60;
    int saw_first = 0, saw_second = 0, left_temporaries = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SaveLoop saver(file);
        ASSERT_TRUE(saver.started());
        ASSERT_TRUE(saver.await_saves(1 + static_cast<int>(random() % 3))) << "kill " << kill;
        // Not waiting for anything: this picks the moment, anywhere in a save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        saver.kill();

        const std::string now = read_all(file);
        EXPECT_TRUE(now == first || now == second)
            << "kill " << kill << " (seed " << seed << "): a torn file of " << now.size() << " bytes";
        saw_first += now == first;
        saw_second += now == second;
        // A temporary the killed save had not renamed yet may stay, under a
        // name of its own; the next start removes it and nothing else.
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path() == file) continue;
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.rfind(".chronomp.dat.tmp-", 0), 0u) << name;
            EXPECT_EQ(name.size(), std::string(".chronomp.dat.tmp-XXXXXX").size()) << name;
            ++left_temporaries;
        }
        remove_leftover_temporaries(file.c_str());
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << "kill " << kill << ": a leftover stayed";
    }
    std::printf("%d kills: %d found the first list, %d the second, %d left a temporary file\n",
                kKills, saw_first, saw_second, left_temporaries);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace chronomap::testing
