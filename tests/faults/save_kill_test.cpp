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
#include <vector>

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
    explicit SaveLoop(const fs::path& file, std::vector<std::string> options = {}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        options.insert(options.begin(), {SAVE_LOOP, file.string()});
        std::vector<char*> argv;
        for (std::string& option : options) argv.push_back(option.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, SAVE_LOOP, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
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
        (void)wait();
    }
    // How the process ended: its wait status.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    bool started() const { return pid_ > 0 && saves_ >= 0; }

private:
    pid_t pid_ = -1;
    int saves_ = -1;
};

// A data folder and a state folder (XDG_STATE_HOME, inherited by the saving
// process) of the test's own.
class SaveKilled : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/chronomap-kill-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir / "chronomp.dat";
        state = dir.string() + "-state";
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        std::ofstream(file, std::ios::binary) << first;
    }
    void TearDown() override {
        ::unsetenv("XDG_STATE_HOME");
        fs::remove_all(dir);
        fs::remove_all(state);
    }
    // What is in the journals' folder.
    std::vector<std::string> journals() const {
        std::vector<std::string> out;
        std::error_code absent;
        for (const auto& entry : fs::directory_iterator(state / "chronomap", absent))
            out.push_back(entry.path().filename().string());
        return out;
    }
    // The next start: what killed saves left is dealt with, and the file is
    // one of the two lists, whole.
    void start_again(const std::string& when) {
        const InterruptedSave recovered = recover_interrupted_save(file.c_str());
        EXPECT_NE(recovered.outcome, InterruptedSave::Outcome::kept) << when;
        remove_leftover_temporaries(file.c_str());
        const std::string now = read_all(file);
        EXPECT_TRUE(now == first || now == second)
            << when << ": a torn file of " << now.size() << " bytes";
        saw_first += now == first;
        saw_second += now == second;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << when << ": a leftover stayed";
        EXPECT_EQ(journals(), std::vector<std::string>{}) << when;
    }

    void kill_at_random(const std::vector<std::string>& options) {
        const unsigned seed = std::random_device{}();
        RecordProperty("seed", static_cast<int>(seed));
        std::mt19937 random(seed);
        constexpr int kKills = 60;
        int left_temporaries = 0, left_journals = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            SaveLoop saver(file, options);
            ASSERT_TRUE(saver.started());
            ASSERT_TRUE(saver.await_saves(1 + static_cast<int>(random() % 3))) << "kill " << kill;
            // Not waiting for anything: this picks the moment, anywhere in a save.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            saver.kill();
            // A temporary the killed save had not renamed yet may stay, under
            // a name of its own; the next start removes it and nothing else.
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.path() == file) continue;
                const std::string name = entry.path().filename().string();
                EXPECT_EQ(name.rfind(".chronomp.dat.tmp-", 0), 0u) << name;
                EXPECT_EQ(name.size(), std::string(".chronomp.dat.tmp-XXXXXX").size()) << name;
                ++left_temporaries;
            }
            left_journals += !journals().empty();
            start_again("kill " + std::to_string(kill) + " (seed " + std::to_string(seed) + ")");
        }
        std::printf("%d kills: %d found the first list, %d the second, %d left a temporary file, "
                    "%d a journal or its temporary\n",
                    kKills, saw_first, saw_second, left_temporaries, left_journals);
    }

    const std::string first = save_loop::file_of(save_loop::contents(0));
    const std::string second = save_loop::file_of(save_loop::contents(1));
    fs::path dir, file, state;
    int saw_first = 0, saw_second = 0;
};

TEST_F(SaveKilled, AtRandomTheFileIsAlwaysTheOldOrTheNewOneWhole) { kill_at_random({}); }

TEST_F(SaveKilled, AtRandomInPlaceTheNextStartFindsTheOldOrTheNewOneWhole) {
    kill_at_random({"--in-place"});
}

TEST_F(SaveKilled, InPlaceAtEveryStepOfTheJournalAndOfTheFileTheNextStartMendsIt) {
    int during_journal = 0, during_file = 0;
    for (long step = 1;; ++step) {
        ASSERT_LT(step, 1000) << "a save of 120 places takes fewer steps";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << first;
        SaveLoop saver(file, {"--in-place", "--end-at-step", std::to_string(step)});
        ASSERT_TRUE(saver.started());
        const int status = saver.wait();
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the save past its last step";
            EXPECT_EQ(read_all(file), second);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << step;
        // A journal's temporary: killed while the journal was written; the
        // journal itself: while the file was.
        for (const std::string& name : journals()) {
            during_journal += name.find(".tmp-") != std::string::npos;
            during_file += name.ends_with(".journal");
        }
        start_again("step " + std::to_string(step));
    }
    EXPECT_GT(during_journal, 0);
    EXPECT_GT(during_file, 0);
    EXPECT_GT(saw_first, 0);
}

}  // namespace
}  // namespace chronomap::testing
