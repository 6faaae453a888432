#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "posix/mapped_file.h"

namespace chronomap::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
constexpr bool kUnderAsan = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAsan = false;
#endif

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/chronomap-mapped-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
        path = dir + "/chronomp.dat";
        page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // size bytes, each telling its offset, open read-only.
    int make_file(std::size_t size) {
        bytes.resize(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<long>(size));
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return fd;
    }
    void cut_to(std::size_t size) const {
        const int other = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::ftruncate(other, static_cast<off_t>(size)), 0);
        ::close(other);
    }
    std::string on_disk() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir, path;
    std::size_t page = 0;
    std::vector<char> bytes;
    int fd = -1;
};

TEST_F(MappedFileTest, AFileCutByAnotherProgramReadsZerosPastTheCutAndTheFileNeverChanges) {
    const std::size_t size = 4 * page + 100, cut = page + page / 2;
    ASSERT_GE(make_file(size), 0);
    std::optional<posix::MappedFile> mapped = posix::MappedFile::map(fd, size);
    ::close(fd);
    ASSERT_TRUE(mapped.has_value());
    unsigned char* const at = mapped->bytes();
    ASSERT_EQ(std::string(reinterpret_cast<char*>(at), size), std::string(bytes.data(), size));
    at[0] = 'X';           // a page of its own now
    at[3 * page] = 'Y';    // one the cut takes back
    EXPECT_FALSE(mapped->cut());

    cut_to(cut);
    EXPECT_EQ(at[0], 'X');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(at) + 1, cut - 1), std::string(bytes.data() + 1, cut - 1));
    EXPECT_EQ(at[cut], 0) << "the rest of the page the cut lies in";
    EXPECT_FALSE(mapped->cut()) << "that page is still the file's";
    EXPECT_EQ(at[3 * page + 5], 0);  // a page past the cut: the guard's first fault
    EXPECT_TRUE(mapped->cut());
    EXPECT_TRUE(posix::any_mapping_was_cut());
    for (std::size_t i = 2 * page; i < size; ++i) ASSERT_EQ(at[i], 0) << i;
    at[size - 1] = 'Z';  // zeros that may be written like the rest
    EXPECT_EQ(at[size - 1], 'Z');

    EXPECT_EQ(on_disk(), std::string(bytes.data(), cut)) << "only the other program's cut reaches the file";
}

// Written in place since it was mapped, the file may show new bytes where it
// was not read yet: that is told. Another file renamed over it is not.
TEST_F(MappedFileTest, AFileWrittenInPlaceSinceItWasMappedIsToldAndOneRenamedOverItIsNot) {
    ASSERT_GE(make_file(2 * page), 0);
    std::optional<posix::MappedFile> mapped = posix::MappedFile::map(fd, 2 * page);
    ::close(fd);
    ASSERT_TRUE(mapped.has_value());
    EXPECT_FALSE(mapped->changed());
    EXPECT_FALSE(posix::any_held_mapping_changed());

    const std::string other = dir + "/other";
    std::ofstream(other, std::ios::binary) << std::string(2 * page, 'n');
    std::filesystem::rename(other, path);
    EXPECT_FALSE(mapped->changed()) << "the mapped file itself is as it was";
    mapped.reset();

    ASSERT_GE(make_file(2 * page), 0);
    mapped = posix::MappedFile::map(fd, 2 * page);
    ::close(fd);
    ASSERT_TRUE(mapped.has_value());
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::pwrite(writer, "same size", 9, static_cast<off_t>(page)), 9);
    ::close(writer);
    EXPECT_TRUE(mapped->changed());
    EXPECT_TRUE(posix::any_held_mapping_changed());
    mapped.reset();
    EXPECT_FALSE(posix::any_held_mapping_changed()) << "only mappings still held";
}

TEST_F(MappedFileTest, NothingIsMappedForAnEmptySizeOrWhenTheTableIsFull) {
    ASSERT_GE(make_file(100), 0);
    EXPECT_FALSE(posix::MappedFile::map(fd, 0).has_value());
    EXPECT_FALSE(posix::MappedFile::map(-1, 100).has_value()) << "mmap fails";

    std::vector<posix::MappedFile> live;
    for (int i = 0; i < 1000; ++i) {
        std::optional<posix::MappedFile> mapped = posix::MappedFile::map(fd, 100);
        if (!mapped) break;
        live.push_back(std::move(*mapped));
    }
    ASSERT_GT(live.size(), 1u);
    ASSERT_LT(live.size(), 1000u) << "the table has a bound";
    EXPECT_FALSE(posix::MappedFile::map(fd, 100).has_value());
    live.pop_back();
    const std::optional<posix::MappedFile> again = posix::MappedFile::map(fd, 100);
    ASSERT_TRUE(again.has_value()) << "a slot given back is taken again";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(again->bytes()), 100), std::string(bytes.data(), 100));
    ::close(fd);
}

// With the guard installed and a mapping of its own live, a SIGBUS it does not
// own still ends the process, with SIGBUS.
TEST_F(MappedFileTest, ASigbusOutsideAGuardedMappingStillKills) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_GE(make_file(3 * page), 0);
    const struct {
        const char* what;
        void (*raise)(int fd, std::size_t page);
    } cases[] = {
        {"a page past the end of an unguarded mapping",
         [](int fd, std::size_t page) {
             auto* plain = static_cast<volatile unsigned char*>(
                 ::mmap(nullptr, 3 * page, PROT_READ, MAP_PRIVATE, fd, 0));
             (void)::ftruncate(fd, 0);
             (void)plain[2 * page];
         }},
        {"a SIGBUS sent by kill", [](int, std::size_t) { ::kill(::getpid(), SIGBUS); }},
    };
    for (const auto& c : cases) {
        const auto guarded_then_raised = [&] {
            const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            std::optional<posix::MappedFile> guarded = posix::MappedFile::map(file, 3 * page);
            if (!guarded) std::_Exit(3);
            c.raise(file, page);
            std::_Exit(0);
        };
        if (kUnderAsan) {  // the previous action is the sanitizer's: it reports and exits
            EXPECT_EXIT(guarded_then_raised(), ::testing::ExitedWithCode(1), "AddressSanitizer: BUS") << c.what;
        } else {
            EXPECT_EXIT(guarded_then_raised(), ::testing::KilledBySignal(SIGBUS), "") << c.what;
        }
    }
    ::close(fd);
}

}  // namespace
}  // namespace chronomap::testing
