#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "app/single_instance.h"

namespace chronomap::app {
namespace {

namespace fs = std::filesystem;
using Outcome = SingleInstance::Outcome;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fs::create_directory(runtime());
    }
    std::string runtime() const { return dir.filePath("runtime").toStdString(); }
    std::string fallback() const { return dir.filePath("fallback").toStdString(); }
    LockFolders folders() const { return {runtime(), fallback()}; }
    static std::string lock_in(const std::string& folder) { return folder + "/chronomap.lock"; }

    static void write_lock(const std::string& path, const std::string& text, int age_seconds) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        QFile lock(QString::fromStdString(path));
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-age_seconds),
                                     QFileDevice::FileModificationTime));
    }

    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstEnds) {
    {
        SingleInstance first(folders());
        ASSERT_EQ(first.acquire(), Outcome::locked);
        SingleInstance second(folders());
        EXPECT_EQ(second.acquire(), Outcome::another_copy_runs);

        // A copy that has run for an hour still holds it.
        QFile lock(QString::fromStdString(lock_in(runtime())));
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        lock.close();
        SingleInstance third(folders());
        EXPECT_EQ(third.acquire(), Outcome::another_copy_runs);
    }
    SingleInstance later(folders());
    EXPECT_EQ(later.acquire(), Outcome::locked);
    EXPECT_FALSE(fs::exists(fallback()));
}

TEST_F(SingleInstanceTest, LockOfACopyThatIsGoneIsTakenOver) {
    // A process that has ended leaves its number behind.
    QProcess gone;
    gone.start("sh", {"-c", "echo $$"});
    ASSERT_TRUE(gone.waitForFinished());
    const QByteArray pid = gone.readAllStandardOutput().trimmed();
    write_lock(lock_in(runtime()),
               (pid + "\nchronomap\n" + QSysInfo::machineHostName().toUtf8() + "\n").toStdString(),
               0);
    SingleInstance instance(folders());
    EXPECT_EQ(instance.acquire(), Outcome::locked);
}

// What a lock file nobody holds may contain: QLockFile alone cannot tell
// whose it is, so only our flock and its age can.
const std::string kForeignHost = "4242\nchronomap\nanother-host.example\n";
const std::string kLockTexts[] = {"", "\x01\xff garbage, no lines", kForeignHost};
// Well past the two seconds a starting copy is given: the file's time and the
// clock's are each cut to the second, the clock's from the kernel's coarse
// one, so three seconds could read as two.
constexpr int kPastTheGrace = 10;

TEST_F(SingleInstanceTest, UnheldLockOlderThanAStartIsTakenOverWhateverItHolds) {
    for (const std::string& text : kLockTexts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        write_lock(lock_in(runtime()), text, kPastTheGrace);
        SingleInstance instance(folders());
        EXPECT_EQ(instance.acquire(), Outcome::locked);
        EXPECT_FALSE(fs::exists(fallback()));
    }
}

TEST_F(SingleInstanceTest, UnheldLockOfACopyStillStartingOrOneHeldIsRespected) {
    for (const std::string& text : kLockTexts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        write_lock(lock_in(runtime()), text, 0);
        SingleInstance starting(folders());
        EXPECT_EQ(starting.acquire(), Outcome::another_copy_runs);

        write_lock(lock_in(runtime()), text, 3600);
        const int held = ::open(lock_in(runtime()).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        SingleInstance running(folders());
        EXPECT_EQ(running.acquire(), Outcome::another_copy_runs);
        ::close(held);
    }
}

TEST_F(SingleInstanceTest, RuntimeFolderThatCannotHoldTheLockFallsBackToAPrivateFolder) {
    // Missing, and a file where the folder should be.
    std::ofstream(dir.filePath("a-file").toStdString()) << "x";
    for (const std::string& runtime_folder :
         {dir.filePath("missing").toStdString(), dir.filePath("a-file").toStdString()}) {
        SCOPED_TRACE(runtime_folder);
        const LockFolders places{runtime_folder, fallback()};
        {
            SingleInstance first(places);
            ASSERT_EQ(first.acquire(), Outcome::locked);
            struct stat st;
            ASSERT_EQ(::lstat(fallback().c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(fs::exists(lock_in(fallback())));
            SingleInstance second(places);
            EXPECT_EQ(second.acquire(), Outcome::another_copy_runs);
        }
        fs::remove_all(fallback());
    }
}

TEST_F(SingleInstanceTest, UnheldLockNamingAnotherHostIsStaleInTheFallbackFolderToo) {
    ASSERT_EQ(::mkdir(fallback().c_str(), 0700), 0);
    write_lock(lock_in(fallback()), kForeignHost, kPastTheGrace);
    SingleInstance instance({dir.filePath("missing").toStdString(), fallback()});
    EXPECT_EQ(instance.acquire(), Outcome::locked);
    SingleInstance second({dir.filePath("missing").toStdString(), fallback()});
    EXPECT_EQ(second.acquire(), Outcome::another_copy_runs);
}

TEST_F(SingleInstanceTest, FallbackFolderThatAnyoneElseCouldFillIsNotUsed) {
    const std::string elsewhere = dir.filePath("elsewhere").toStdString();
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    struct Case {
        const char* what;
        bool needs_root;
        void (*make)(const std::string& folder, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"a link to a private folder", false,
         [](const std::string& f, const std::string& e) { fs::create_directory_symlink(e, f); }},
        {"open to everyone", false,
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(f.c_str(), 01777), 0);
         }},
        {"another user's", true,
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && ::geteuid() != 0) continue;
        c.make(fallback(), elsewhere);
        SingleInstance instance({dir.filePath("missing").toStdString(), fallback()});
        EXPECT_EQ(instance.acquire(), Outcome::no_lock);
        EXPECT_FALSE(fs::exists(lock_in(elsewhere)));
        fs::remove(fallback());
    }
}

}  // namespace
}  // namespace chronomap::app
