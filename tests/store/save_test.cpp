#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>

#include "tests/store/store_fixture.h"
#include "tests/support/skip.h"

namespace chronomap::testing {
namespace {

class SaveLocations : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        for (const char* n : {"Oslo", "Berlin"}) {
            list.add(owned(place(n)));
        }
        local = owned(local_place("Home", -5));
        settings = {1, 0};
        expected = locations_file({1, 0}, {place("Berlin"), place("Oslo"), *local});
        old_file = locations_file({0, 1}, {place("Before"), local_place("Home", 2)});
    }
    std::string expected;  // what this list saves as
    std::string old_file;  // a different good file already there
};

TEST_F(SaveLocations, FailureAtAnyStepLeavesTheOldFileByteForByte) {
    ASSERT_TRUE(save().ok());
    const long steps = store_testing::steps();
    ASSERT_GE(steps, 9);  // create, 4 writes, flush, fsync, close, rename
    for (long k = 1; k <= steps; ++k) {
        write(path, old_file);
        store_testing::fail_step_at(k);
        EXPECT_EQ(save().error, EIO) << "step " << k;
        EXPECT_EQ(read(path), old_file) << "step " << k;
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"chronomp.dat"}) << "step " << k;
    }
    store_testing::fail_step_at(steps + 1);
    EXPECT_TRUE(save().ok());
    EXPECT_EQ(read(path), expected);
}

TEST_F(SaveLocations, FileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
    write(path, old_file);
    for (int i = 0; i < 20; ++i) {
        list.add(owned(place("Place " + std::to_string(i))));
    }
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of death
    rlimit small = before;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SaveResult result = save();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(read(path), old_file);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"chronomp.dat"});
}

TEST_F(SaveLocations, SymbolicLinkStaysALinkAndItsTargetGetsTheFile) {
    std::filesystem::create_directory(dir + "/elsewhere");
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
        std::string target;  // relative to dir
        bool target_exists;
    } cases[] = {
        {"relative", {{"chronomp.dat", "real.dat"}}, "real.dat", true},
        {"absolute, other folder", {{"chronomp.dat", dir + "/elsewhere/real.dat"}},
         "elsewhere/real.dat", true},
        {"chain of two", {{"chronomp.dat", "hop"}, {"hop", "elsewhere/real.dat"}},
         "elsewhere/real.dat", true},
        {"dangling", {{"chronomp.dat", "elsewhere/new.dat"}}, "elsewhere/new.dat", false},
    };
    for (const auto& c : cases) {
        for (const auto& [link, to] : c.links) {
            std::filesystem::remove(dir + "/" + link);
            std::filesystem::create_symlink(to, dir + "/" + link);
        }
        const std::string target = dir + "/" + c.target;
        std::filesystem::remove(target);
        if (c.target_exists) write(target, old_file);

        EXPECT_TRUE(save().ok()) << c.what;
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir + "/" + link)) << c.what;
            EXPECT_EQ(std::filesystem::read_symlink(dir + "/" + link), to) << c.what;
        }
        EXPECT_EQ(read(target), expected) << c.what;
        std::filesystem::remove(target);
        EXPECT_EQ(std::filesystem::directory_iterator(dir + "/elsewhere"),
                  std::filesystem::directory_iterator())
            << c.what << ": something left beside the target";
    }
}

TEST_F(SaveLocations, PermissionBitsOfTheOldFileAreKept) {
    const mode_t old_mask = ::umask(022);
    for (mode_t mode : {0640, 0664, 0604, 0755}) {
        write(path, old_file);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_TRUE(save().ok());
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
    ::umask(old_mask);
}

TEST_F(SaveLocations, NewFileGetsTheUsualModeLessTheUmask) {
    for (mode_t mask : {027, 0, 077}) {
        std::filesystem::remove(path);
        const mode_t old_mask = ::umask(mask);
        EXPECT_TRUE(save().ok());
        ::umask(old_mask);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(SaveLocations, FolderAllowingNoNewFileRewritesTheFileInPlace) {
    std::vector<Location> longer(10, place("Before"));
    longer.push_back(local_place("Home", 0));
    const std::string longer_file = locations_file({0, 0}, longer);
    write(path, longer_file);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    store_testing::refuse_new_files(true);
    EXPECT_TRUE(save().ok());
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read(path), expected);  // cut to its new length
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"chronomp.dat"});

    EXPECT_EQ(entries_of(journals), std::vector<std::string>{}) << "the journal stays";

    // Whichever step fails (the journal's own among them), a longer or a
    // shorter old file gets its bytes and its length back, and says it is
    // whole; no journal stays.
    const long steps = store_testing::steps();
    for (const std::string& old : {old_file, longer_file}) {
        for (long k = 1; k <= steps; ++k) {
            write(path, old);
            store_testing::fail_step_at(k);
            const SaveResult result = save();
            EXPECT_EQ(result.error, EIO) << "step " << k;
            EXPECT_FALSE(result.file_damaged) << "step " << k;
            EXPECT_EQ(read(path), old) << "step " << old.size() << "/" << k;
            EXPECT_EQ(entries_of(journals), std::vector<std::string>{}) << "step " << k;
        }
    }
    // When even putting the old bytes back fails, the save says so and where
    // the old bytes are: in the journal the next save or start undoes.
    bool said_damaged = false;
    for (long k = 1; k <= steps; ++k) {
        write(path, old_file);
        store_testing::fail_steps_from(k);
        const SaveResult result = save();
        store_testing::reset();
        store_testing::refuse_new_files(true);
        EXPECT_FALSE(result.ok()) << "step " << k;
        if (!result.file_damaged) {
            EXPECT_EQ(read(path), old_file) << "step " << k;
            continue;
        }
        said_damaged = true;
        ASSERT_FALSE(result.old_file_kept.empty()) << "step " << k;
        EXPECT_NE(result.reason().find(result.old_file_kept), std::string::npos);
        ASSERT_TRUE(result.old_file_kept.ends_with(".journal")) << result.old_file_kept;
        if (k % 2 == 0) {
            // The next save puts the old bytes back first, then saves.
            EXPECT_TRUE(save().ok()) << "step " << k;
            EXPECT_EQ(read(path), expected) << "step " << k;
            EXPECT_EQ(entries_of(journals), std::vector<std::string>{}) << "step " << k;
            continue;
        }
        // The next start: a file the failing step had already made whole
        // stays new, any other gets its old bytes back.
        const InterruptedSave recovered = recover_interrupted_save(path.c_str());
        EXPECT_EQ(read(path), recovered.outcome == InterruptedSave::Outcome::completed
                                  ? expected
                                  : old_file)
            << "step " << k;
        EXPECT_NE(recovered.outcome, InterruptedSave::Outcome::kept) << "step " << k;
        std::filesystem::remove_all(journals);
    }
    EXPECT_TRUE(said_damaged);

    // With no file to rewrite there is nothing to save into.
    store_testing::fail_step_at(0);
    std::filesystem::remove(path);
    EXPECT_EQ(save().error, EACCES);
    EXPECT_TRUE(folder_entries().empty());
}

TEST_F(SaveLocations, InPlaceOnAFullFileSystemFailsBeforeTouchingTheFile) {
    if (::geteuid() != 0) CHRONOMAP_SKIP_MISSING("mounting a small file system needs root");
    // A tmpfs of 64 KiB in a mount namespace of the child's own, so nothing
    // outlives the test even if it crashes.
    const int answer = run_in_child([this] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return 100;
        write(path, old_file);  // one page
        // Fill every other page, so the longer file has no room to grow.
        const std::string filler(4096, 'f');
        {
            std::ofstream fill(dir + "/filler", std::ios::binary);
            while (fill.write(filler.data(), filler.size()) && fill.flush()) {
            }
        }
        for (int i = 0; i < 100; ++i) list.add(owned(place("Place " + std::to_string(i))));
        store_testing::refuse_new_files(true);
        struct stat before, after;
        if (::stat(path.c_str(), &before) != 0) return 4;
        const SaveResult full = save();
        if (full.error != ENOSPC) return 1;
        if (full.file_damaged || read(path) != old_file) return 2;
        // Not a byte written: the old bytes did not even need putting back.
        if (::stat(path.c_str(), &after) != 0 || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
            after.st_mtim.tv_sec != before.st_mtim.tv_sec)
            return 5;
        std::filesystem::remove(dir + "/filler");
        if (!save().ok() || read(path).size() != 4 + 76 * 103u) return 3;
        return 0;
    });
    if (answer == 100) CHRONOMAP_SKIP_MISSING("cannot mount a tmpfs here");
    EXPECT_EQ(answer, 0) << "1: not ENOSPC, 2: the old file damaged, "
                            "3: no save after room was made, 5: the file was written to";
}

TEST_F(SaveLocations, OnlyARegularFileIsReplaced) {
    const auto make_device = [this] {
        return ::mknod((dir + "/device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    };
    const struct {
        const char* what;
        std::function<bool()> make;  // false: cannot be made here
        std::string node;            // what must stay as it was
        int error;
    } cases[] = {
        {"folder", [this] { return ::mkdir(path.c_str(), 0755) == 0; }, "chronomp.dat", EISDIR},
        {"FIFO", [this] { return ::mkfifo(path.c_str(), 0644) == 0; }, "chronomp.dat", ENOTSUP},
        {"link to a FIFO",
         [this] { return ::mkfifo((dir + "/fifo").c_str(), 0644) == 0 &&
                         ::symlink("fifo", path.c_str()) == 0; },
         "fifo", ENOTSUP},
        {"link to a folder",
         [this] { return ::mkdir((dir + "/folder").c_str(), 0755) == 0 &&
                         ::symlink("folder", path.c_str()) == 0; },
         "folder", EISDIR},
        // A copy of the null device, so a fault replaces nothing of the system's.
        {"link to a device",
         [&] { return make_device() && ::symlink("device", path.c_str()) == 0; },
         "device", ENOTSUP},
    };
    for (const auto& c : cases) {
        for (const std::string& entry : folder_entries())
            std::filesystem::remove_all(dir + "/" + entry);
        if (!c.make()) {
            std::printf("skipped %s: cannot be made here\n", c.what);
            continue;
        }
        struct stat before;
        ASSERT_EQ(::lstat((dir + "/" + c.node).c_str(), &before), 0) << c.what;
        const std::vector<std::string> entries = folder_entries();
        for (bool in_place : {false, true}) {
            store_testing::refuse_new_files(in_place);
            EXPECT_EQ(save().error, c.error) << c.what;
            struct stat after;
            ASSERT_EQ(::lstat((dir + "/" + c.node).c_str(), &after), 0) << c.what;
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
            EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
            EXPECT_EQ(folder_entries(), entries) << c.what << ": something left";
        }
        store_testing::refuse_new_files(false);
    }
}

TEST_F(SaveLocations, ReplacementKeepsTheOldOwnerAndGroup) {
    if (::geteuid() != 0) CHRONOMAP_SKIP_MISSING("giving a file to another user needs root");
    for (const auto& [uid, gid] : {std::pair<uid_t, gid_t>{65534, 65534}, {65534, 0}, {0, 65534}}) {
        write(path, old_file);
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        EXPECT_TRUE(save().ok());
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, uid);
        EXPECT_EQ(st.st_gid, gid);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(read(path), expected);
    }
}

TEST_F(SaveLocations, LeftoversOfKilledSavesAreRemovedAndNothingElse) {
    std::filesystem::create_directory(dir + "/elsewhere");
    std::filesystem::create_directory(dir + "/elsewhere/.real.dat.tmp-Fold3r");
    std::filesystem::create_symlink("elsewhere/real.dat", path);
    write(dir + "/elsewhere/real.dat", old_file);
    write(dir + "/outside", "a file a link below points to");
    const std::vector<std::string> kept = {
        "real.dat", "real.dat.backup", "real.dat.Ab3xYz", ".real.dat.tmp-Ab3xY",
        ".real.dat.tmp-Ab3xYzz", ".real.dat.tmp-Ab3.Yz", ".other.dat.tmp-Ab3xYz",
        "real.dat.tmp-Ab3xYz"};
    for (const std::string& name : kept)
        if (name != "real.dat") write(dir + "/elsewhere/" + name, "the user's");
    std::filesystem::create_symlink("../outside", dir + "/elsewhere/.real.dat.tmp-L1nk3d");
    for (const char* name : {".real.dat.tmp-Ab3xYz", ".real.dat.tmp-000000"})
        write(dir + "/elsewhere/" + name, "left by a killed save");
    // Beside the link, not the file it saves to: not ours to judge.
    write(dir + "/.chronomp.dat.tmp-Ab3xYz", "beside the link");

    remove_leftover_temporaries(path.c_str());

    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/elsewhere"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> want = kept;
    want.insert(want.end(), {".real.dat.tmp-Fold3r", ".real.dat.tmp-L1nk3d"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
    EXPECT_EQ(read(dir + "/outside"), "a file a link below points to");
    EXPECT_EQ(read(dir + "/.chronomp.dat.tmp-Ab3xYz"), "beside the link");
    EXPECT_EQ(read(dir + "/elsewhere/real.dat"), old_file);

    // And the next save's own temporary file is of the pattern removed.
    store_testing::fail_step_at(0);
    EXPECT_TRUE(save().ok());
    remove_leftover_temporaries(path.c_str());
    EXPECT_EQ(read(dir + "/elsewhere/real.dat"), expected);
}

TEST_F(SaveLocations, MissingFolderFails) {
    path = dir + "/no such folder/chronomp.dat";
    EXPECT_EQ(save().error, ENOENT);
}

}  // namespace
}  // namespace chronomap::testing
