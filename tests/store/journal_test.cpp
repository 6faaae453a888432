// Saves in place behind a rollback journal, and what the next start makes of
// a journal a save cut short left.
#include <sched.h>
#include <sys/mount.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "posix/descriptor.h"
#include "store/journal.h"
#include "tests/store/store_fixture.h"
#include "tests/support/skip.h"

namespace chronomap::testing {
namespace {

using Outcome = InterruptedSave::Outcome;

class SaveInPlace : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        for (const char* n : {"Oslo", "Berlin"}) list.add(owned(place(n)));
        local = owned(local_place("Home", -5));
        expected = locations_file({0, 0}, {place("Berlin"), place("Oslo"), *local});
        old_file = locations_file({0, 1}, {place("Before"), local_place("Home", 2)});
        write(path, old_file);
    }
    // The journal a save of path cut short after touching the file leaves.
    void leave_journal() const {
        const store_detail::JournalNames names = store_detail::journal_names(journals, path);
        ASSERT_TRUE(store_detail::publish(
            names.journal,
            store_detail::encode_journal(store_detail::absolute_path(path), old_file,
                                         expected.size(), store_detail::checksum(expected))));
    }
    std::string journal() const { return store_detail::journal_names(journals, path).journal; }

    std::string expected, old_file;
};

TEST_F(SaveInPlace, FileWithAnotherLinkIsRewrittenAndStaysOneFile) {
    const std::string other = dir + "/other-name";
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(save().ok());
    EXPECT_EQ(read(path), expected);
    EXPECT_EQ(read(other), expected);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(entries_of(journals), std::vector<std::string>{});
}

TEST_F(SaveInPlace, WithoutAJournalTheFileIsNotTouched) {
    const std::string other = dir + "/other-name";
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const char* home = std::getenv("HOME");
    const std::string saved_home = home != nullptr ? home : "";
    struct stat before, after;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // No home at all; a relative one; a state folder that is a file.
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(save().error, ENOENT);
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(save().error, ENOENT);
    write(state + "/chronomap", "a file");
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    EXPECT_EQ(save().error, ENOTDIR);
    if (home != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(read(path), old_file);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(SaveInPlace, ReplacedFileKeepsItsExtendedAttributesAndAcl) {
    const std::string tag = "kept";
    if (::setxattr(path.c_str(), "user.chronomap-test", tag.data(), tag.size(), 0) != 0)
        CHRONOMAP_SKIP_MISSING("this file system keeps no user attributes");
    // user::rw- user:daemon:rw- group::r-- mask::rw- other::r--, as setfacl
    // writes it.
    const auto entry = [](std::uint16_t tag_kind, std::uint16_t perm, std::uint32_t id) {
        std::string e(8, '\0');
        std::memcpy(e.data(), &tag_kind, 2);
        std::memcpy(e.data() + 2, &perm, 2);
        std::memcpy(e.data() + 4, &id, 4);
        return e;
    };
    std::string acl(4, '\0');
    const std::uint32_t version = 2;
    std::memcpy(acl.data(), &version, 4);
    acl += entry(0x01, 6, ~0u) + entry(0x02, 6, 1) + entry(0x04, 4, ~0u) + entry(0x10, 6, ~0u) +
           entry(0x20, 4, ~0u);
    const bool has_acl =
        ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ASSERT_TRUE(save().ok());
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file, renamed over the old";
    EXPECT_EQ(after.st_mode, before.st_mode);
    char got[256];
    const ssize_t n = ::getxattr(path.c_str(), "user.chronomap-test", got, sizeof got);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), tag);
    if (!has_acl) CHRONOMAP_SKIP_MISSING("this file system keeps no ACLs");
    const ssize_t m = ::getxattr(path.c_str(), "system.posix_acl_access", got, sizeof got);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(m, 0))), acl);
}

TEST_F(SaveInPlace, NextStartFinishesWhatTheJournalSays) {
    const std::string torn = expected.substr(0, 40) + old_file.substr(40);
    const struct {
        const char* what;
        std::string file_now;
        Outcome outcome;
        std::string file_after;
    } cases[] = {
        {"the new bytes were whole", expected, Outcome::completed, expected},
        {"part new, part old", torn, Outcome::restored, old_file},
        {"cut at its new length", expected.substr(0, 80), Outcome::restored, old_file},
        {"not yet touched", old_file, Outcome::restored, old_file},
    };
    for (const auto& c : cases) {
        write(path, c.file_now);
        leave_journal();
        const InterruptedSave recovered = recover_interrupted_save(path.c_str());
        EXPECT_EQ(recovered.outcome, c.outcome) << c.what;
        EXPECT_EQ(read(path), c.file_after) << c.what;
        EXPECT_EQ(entries_of(journals), std::vector<std::string>{}) << c.what;
    }
    EXPECT_EQ(recover_interrupted_save(path.c_str()).outcome, Outcome::none);
}

TEST_F(SaveInPlace, TornJournalIsNeverTakenForAWholeOne) {
    leave_journal();
    const std::string whole = read(journal());
    const std::string torn = expected.substr(0, 40) + old_file.substr(40);
    for (const std::string& bad :
         {whole.substr(0, whole.size() - 1), whole.substr(0, whole.size() / 2),
          whole.substr(0, 30) + std::string(1, static_cast<char>(whole[30] ^ 1)) + whole.substr(31)}) {
        write(path, torn);
        write(journal(), bad);
        EXPECT_EQ(recover_interrupted_save(path.c_str()).outcome, Outcome::none);
        EXPECT_EQ(read(path), torn) << "a file no journal vouches for is left as it is";
    }
}

TEST_F(SaveInPlace, OldBytesThatCannotGoBackAreKeptAsAPlainCopy) {
    std::filesystem::remove(path);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);  // what is there can take no bytes
    leave_journal();
    const InterruptedSave recovered = recover_interrupted_save(path.c_str());
    EXPECT_EQ(recovered.outcome, Outcome::kept);
    EXPECT_TRUE(recovered.file_damaged());
    EXPECT_NE(recovered.error, 0);
    EXPECT_EQ(recovered.old_file_kept, store_detail::journal_names(journals, path).kept);
    EXPECT_EQ(read(recovered.old_file_kept), old_file);
    EXPECT_FALSE(std::filesystem::exists(journal()));
}

// Runs body in a forked child on a new file system that mkfs makes on a loop
// image, mounted in a mount namespace of the child's own so nothing outlives
// the test; skipped where that cannot be done, except under CI.
class OnLoopFileSystem : public SaveInPlace {
protected:
    void run_on(const std::string& mkfs, int megabytes,
                const std::function<int(const std::string& mounted)>& body,
                const char* meanings) {
        const std::string image = dir + "/fs.img", mounted = dir + "/mnt";
        const bool made =
            ::geteuid() == 0 &&
            std::system(("truncate -s " + std::to_string(megabytes) + "M " + image + " && " +
                         mkfs + " " + image + " >/dev/null 2>&1")
                            .c_str()) == 0 &&
            ::mkdir(mounted.c_str(), 0755) == 0;
        const int answer = !made ? 100 : run_in_child([&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                std::system(("mount -o loop " + image + " " + mounted + " 2>/dev/null").c_str()) != 0)
                return 100;
            return body(mounted);
        });
        if (answer == 100)
            CHRONOMAP_SKIP_MISSING("cannot mount a loop file system made by "
                                  << mkfs << " here (needs root, the tool, a loop device)");
        EXPECT_EQ(answer, 0) << meanings;
    }
};

TEST_F(OnLoopFileSystem, SaveInPlaceGrowsWhereThereIsNoFallocate) {
    // ext2 has no fallocate.
    run_on("mkfs.ext2 -q", 4, [this](const std::string& mounted) {
        const std::string file = mounted + "/chronomp.dat";
        write(file, old_file);
        if (::link(file.c_str(), (mounted + "/second").c_str()) != 0) return 4;
        const posix::Descriptor probe(::open(file.c_str(), O_RDWR | O_CLOEXEC));
        if (::fallocate(probe.get(), 0, 0, 8192) == 0) return 5;
        for (int i = 0; i < 100; ++i) list.add(owned(place("Place " + std::to_string(i))));
        if (!save_locations(list, settings, local.get(), file.c_str()).ok()) return 1;
        if (read(file).size() != 4 + 76 * 103u || read(mounted + "/second") != read(file)) return 2;
        return 0;
    }, "1: the save failed, 2: the file is not the new one, 5: this ext2 has fallocate after all");
}

TEST_F(OnLoopFileSystem, FullCopyOnWriteDiskKeepsTheOldBytesInTheJournalUntilTheyGoBack) {
    // On a full btrfs even overwriting a byte needs room: the new bytes and
    // the old ones both fail to go in, and only the journal still holds the
    // old file.
    std::vector<Location> many;
    for (int i = 0; i < 300; ++i) many.push_back(place("Old place " + std::to_string(i)));
    const std::string old_list = locations_file({0, 0}, many);
    run_on("mkfs.btrfs -q -f --mixed", 120, [&](const std::string& mounted) {
        const std::string file = mounted + "/chronomp.dat", second = mounted + "/second";
        write(file, old_list);
        if (::link(file.c_str(), second.c_str()) != 0) return 4;
        {
            std::ofstream fill(mounted + "/filler", std::ios::binary);
            const std::string block(64 * 1024, 'f');
            while (fill.write(block.data(), block.size()) && fill.flush()) {
            }
        }
        for (std::size_t size = 4096; size > 0; size /= 2) {
            std::ofstream more(mounted + "/filler-" + std::to_string(size), std::ios::binary);
            const std::string block(size, 'f');
            while (more.write(block.data(), block.size()) && more.flush()) {
            }
        }
        ::sync();
        const SaveResult full = save_locations(list, settings, local.get(), file.c_str());
        if (full.ok()) return 6;
        if (full.file_damaged && full.old_file_kept != store_detail::journal_names(journals, file).journal)
            return 1;
        if (!full.file_damaged && read(file) != old_list) return 2;
        std::filesystem::remove(mounted + "/filler");
        ::sync();
        // The next start puts the old bytes back.
        const InterruptedSave recovered = recover_interrupted_save(file.c_str());
        if (recovered.outcome == Outcome::kept) return 3;
        // Old, or new where the failing step came after the new bytes were in.
        const std::string& whole =
            recovered.outcome == Outcome::completed ? expected : old_list;
        if (read(file) != whole || read(second) != whole) return 7;
        return full.file_damaged ? 0 : 8;
    }, "1: the journal is not named, 2: the file was damaged unsaid, 3: the old bytes did not go "
       "back, 6: the full disk took the save, 7: the file is not the old one, 8: the old bytes "
       "went back at once (no copy-on-write here?)");
}

}  // namespace
}  // namespace chronomap::testing
