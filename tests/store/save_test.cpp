#include <sys/resource.h>

#include <cerrno>
#include <csignal>

#include "tests/store/store_fixture.h"

namespace chronomap::testing {
namespace {

class SaveLocations : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        for (const char* n : {"Oslo", "Berlin"}) {
            list.add(owned(place(n)));
        }
        local = owned(place("Home", -5, 1));
        settings = {1, 0};
        expected = locations_file(1, 0, {place("Berlin"), place("Oslo"), *local});
        old_file = locations_file(0, 1, {place("Before"), place("Home", 2, 1)});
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
    longer.push_back(place("Home", 0, 1));
    write(path, locations_file(0, 0, longer));
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    store_testing::refuse_new_files(true);
    EXPECT_TRUE(save().ok());
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read(path), expected);  // cut to its new length
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"chronomp.dat"});

    // Every failing step is reported; up to the flush nothing has reached the
    // file yet, so it keeps its old bytes.
    const long steps = store_testing::steps();
    const long last_untouched = steps - 3;  // truncate, fsync and close follow the flush
    for (long k = 1; k <= steps; ++k) {
        write(path, old_file);
        store_testing::fail_step_at(k);
        EXPECT_EQ(save().error, EIO) << "step " << k;
        if (k <= last_untouched) {
            EXPECT_EQ(read(path), old_file) << "step " << k;
        }
    }
    // With no file to rewrite there is nothing to save into.
    store_testing::fail_step_at(0);
    std::filesystem::remove(path);
    EXPECT_EQ(save().error, EACCES);
    EXPECT_TRUE(folder_entries().empty());
}

TEST_F(SaveLocations, MissingFolderFails) {
    path = dir + "/no such folder/chronomp.dat";
    EXPECT_EQ(save().error, ENOENT);
}

}  // namespace
}  // namespace chronomap::testing
