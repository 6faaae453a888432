#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "posix/mapped_file.h"
#include "store/read_testing.h"
#include "tests/store/store_fixture.h"
#include "tests/support/skip.h"

namespace chronomap::testing {
namespace {

using LoadLocations = StoreTest;

TEST_F(LoadLocations, NoFileStartsEmptyAndSavesFourZeroBytesAndTheDefaultLocal) {
    settings = {3, 4};
    EXPECT_EQ(load().status, LoadStatus::absent);
    EXPECT_EQ(settings.keep_on_top, 0);
    EXPECT_EQ(settings.use_24_hour, 0);
    EXPECT_EQ(list.count(), 0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(bytes_of(local.get(), 76), bytes_of(&default_local, 76));

    EXPECT_TRUE(save().ok());
    EXPECT_EQ(read(path), locations_file({0, 0}, {default_local}));
    EXPECT_EQ(read(path).size(), 80u);
}

// What a load of a file that could not be read whole must leave: what was
// read of it (here nothing), the default Local record, and no failure.
void expect_nothing_read(const LoadResult& result, const Settings& settings,
                         const LocationList& list, const RecordPtr& local, const char* what) {
    EXPECT_TRUE(result.ok()) << what;
    EXPECT_EQ(settings.keep_on_top, 0) << what;
    EXPECT_EQ(list.count(), 0) << what;
    ASSERT_NE(local, nullptr) << what;
    const Location expected_local = make_default_local();  // the fixture's
    EXPECT_EQ(bytes_of(local.get(), 76), bytes_of(&expected_local, 76)) << what;
}

TEST_F(LoadLocations, NameHoldingNoRegularFileIsNotReadWholeAndNothingBlocks) {
    const auto make_socket = [this] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    };
    const struct {
        const char* what;
        std::function<void()> make;
        int error;
        std::string reason;
    } cases[] = {
        {"folder", [this] { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, EISDIR, "Is a directory"},
        // Opened without O_NONBLOCK a FIFO would wait for ever for a writer.
        {"FIFO", [this] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, ENOTSUP,
         "Is a named pipe"},
        {"link to a device", [this] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         ENOTSUP, "Is a device"},
        {"socket", make_socket, ENOTSUP, "Is a socket"},
        {"endless links", [this] { ASSERT_EQ(::symlink("chronomp.dat", path.c_str()), 0); }, ELOOP,
         std::strerror(ELOOP)},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(path);
        c.make();
        list.clear();
        settings = {3, 4};
        const LoadResult result = load();
        EXPECT_EQ(result.status, LoadStatus::not_read_whole) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(result.reason(), c.reason) << c.what;
        expect_nothing_read(result, settings, list, local, c.what);
    }
    std::filesystem::remove_all(path);
    EXPECT_EQ(load().reason(), "") << "an absent file has no reason to give";
}

TEST_F(LoadLocations, FileTheUserMayNotReadIsNotReadWhole) {
    write(path, locations_file({1, 1}, {place("Oslo"), local_place("Home", 0)}));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        const LoadResult result = load();
        EXPECT_EQ(result.status, LoadStatus::not_read_whole);
        EXPECT_EQ(result.error, EACCES);
        expect_nothing_read(result, settings, list, local, "as this user");
        return;
    }
    // Root reads anything: the load runs as nobody, in a child.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const int answer = run_in_child([this] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 100;
        const LoadResult result = load();
        if (result.status != LoadStatus::not_read_whole) return 1;
        if (result.error != EACCES || result.reason() != std::strerror(EACCES)) return 2;
        if (!result.ok() || list.count() != 0 || local == nullptr || local->is_local == 0) return 3;
        return 0;
    });
    if (answer == 100) CHRONOMAP_SKIP_MISSING("cannot become the unprivileged user 65534");
    EXPECT_EQ(answer, 0);
}

TEST_F(LoadLocations, ReadFailingPartWayKeepsWhatWasReadBeforeAndSaysWhy) {
    std::vector<Location> records;
    std::vector<std::string> all;
    for (int i = 0; i < 2000; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "P%04d", i);
        records.push_back(place(name));
        all.emplace_back(name);
    }
    records.push_back(local_place("Home", 3));
    write(path, locations_file({1, 0}, records));
    ASSERT_EQ(load().status, LoadStatus::read_whole);
    const long reads = store_testing::reads();
    ASSERT_GE(reads, 3) << "the file is read in more than one chunk";

    int read_before = -1;
    for (long k = 1; k <= reads; ++k) {
        list.clear();
        store_testing::fail_read_at(k);
        const LoadResult result = load();
        EXPECT_EQ(result.status, LoadStatus::not_read_whole) << "read " << k;
        EXPECT_EQ(result.error, EIO) << "read " << k;
        EXPECT_EQ(result.reason(), std::strerror(EIO)) << "read " << k;
        EXPECT_TRUE(result.ok()) << "read " << k;
        // The records before the failing read, and no more.
        const std::vector<std::string> got = names(list);
        EXPECT_GT(static_cast<int>(got.size()), read_before) << "read " << k;
        EXPECT_LT(got.size(), all.size()) << "read " << k;
        EXPECT_EQ(got, std::vector<std::string>(all.begin(), all.begin() + got.size())) << k;
        read_before = static_cast<int>(got.size());
        EXPECT_EQ(settings.keep_on_top, k == 1 ? 0 : 1) << "read " << k;
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(name_of(*local), "Local") << "the Local record at the end was never read";
    }
    list.clear();
    store_testing::fail_read_at(reads + 1);
    EXPECT_EQ(load().status, LoadStatus::read_whole);
    EXPECT_EQ(names(list), all);
}

// The record the caller gives is copied whole, the bytes behind its name
// included, and only when the file holds no Local record.
TEST_F(LoadLocations, TheGivenDefaultLocalIsTakenWholeOnlyWhenTheFileHasNone) {
    default_local = place("Local", 13.75f);
    default_local.is_local = 1;
    default_local.name[30] = 'z';
    write(path, locations_file({0, 0}, {place("Oslo")}));
    EXPECT_TRUE(load().ok());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(bytes_of(local.get(), 76), bytes_of(&default_local, 76));

    list.clear();
    write(path, locations_file({0, 0}, {place("Oslo"), local_place("Home", -5)}));
    EXPECT_TRUE(load().ok());
    EXPECT_EQ(name_of(*local), "Home");
}

// Making the default (fitting the computer's zone) costs time at start: it is
// made only for a file without a Local record.
TEST_F(LoadLocations, TheDefaultLocalIsMadeOnlyWhenTheFileHasNone) {
    default_local = place("Local", 13.75f);
    default_local.is_local = 1;
    int made = 0;
    const auto make_default = [&] {
        ++made;
        return default_local;
    };
    write(path, locations_file({0, 0}, {place("Oslo"), local_place("Home", -5)}));
    EXPECT_TRUE(load_locations(list, settings, local, make_default, path.c_str()).ok());
    EXPECT_EQ(name_of(*local), "Home");
    EXPECT_EQ(made, 0);

    list.clear();
    write(path, locations_file({0, 0}, {place("Oslo")}));
    EXPECT_TRUE(load_locations(list, settings, local, make_default, path.c_str()).ok());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(bytes_of(local.get(), 76), bytes_of(&default_local, 76));
    EXPECT_EQ(made, 1);
}

TEST_F(LoadLocations, ShortFileSetsOnlyTheSettingsBytesItHas) {
    const std::string head = std::string("\x05\x01\x07\x00", 4) + std::string(75, 'x');
    const struct {
        std::size_t size;
        std::int16_t keep_on_top, use_24_hour;
    } cases[] = {{1, 5, 0}, {2, 0x0105, 0}, {3, 0x0105, 7}, {4, 0x0105, 7}, {79, 0x0105, 7}};
    for (const auto& c : cases) {
        write(path, head.substr(0, c.size));
        EXPECT_EQ(load().status, LoadStatus::read_whole) << c.size;
        EXPECT_EQ(settings.keep_on_top, c.keep_on_top) << c.size;
        EXPECT_EQ(settings.use_24_hour, c.use_24_hour) << c.size;
        EXPECT_EQ(list.count(), 0) << c.size;
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(bytes_of(local.get(), 76), bytes_of(&default_local, 76)) << c.size;
    }
}

TEST_F(LoadLocations, BytesAfterTheLastWholeRecordAreIgnored) {
    for (std::size_t r : {1u, 40u, 75u}) {
        list.clear();
        write(path, locations_file({1, 0}, {place("Oslo"), local_place("Home", -5)}) +
                        std::string(r, '\x01'));
        EXPECT_EQ(load().status, LoadStatus::read_whole);
        EXPECT_EQ(names(list), std::vector<std::string>{"Oslo"}) << r;
        EXPECT_EQ(name_of(*local), "Home") << r;
    }
}

TEST_F(LoadLocations, LocalRecordIsFoundAnywhereAndTheLastOneWins) {
    const Location a = place("Athens"), b = place("Berlin"), c = place("Cairo");
    const Location l1 = local_place("Home", -5), l2 = local_place("Cottage", 1, -1);
    const struct {
        const char* what;
        std::vector<Location> file;
        const Location* local;
    } cases[] = {
        {"first", {l1, c, a, b}, &l1},
        {"in the middle", {c, a, l1, b}, &l1},
        {"last", {c, a, b, l1}, &l1},
        {"several: the last of them", {l2, c, l1, a, b}, &l1},
        {"several, last at the end", {l1, c, a, b, l2}, &l2},
        {"none: the default one", {c, a, b}, &default_local},
    };
    for (const auto& c_ : cases) {
        list.clear();
        write(path, locations_file({0, 1}, c_.file));
        EXPECT_EQ(load().status, LoadStatus::read_whole) << c_.what;
        EXPECT_EQ(names(list), (std::vector<std::string>{"Athens", "Berlin", "Cairo"})) << c_.what;
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(bytes_of(local.get(), 76), bytes_of(c_.local, 76)) << c_.what;
        // The next save writes the list in its order and one Local record last.
        EXPECT_TRUE(save().ok());
        EXPECT_EQ(read(path), locations_file({0, 1}, {a, b, c, *c_.local})) << c_.what;
    }
}

TEST_F(LoadLocations, SettingsAreKeptAsReadAnyNonZeroMeaningOn) {
    write(path, locations_file({5, 0}, {local_place("Home", 0)}));
    EXPECT_EQ(load().status, LoadStatus::read_whole);
    EXPECT_EQ(settings.keep_on_top, 5);
    EXPECT_EQ(settings.use_24_hour, 0);
    EXPECT_TRUE(save().ok());
    EXPECT_EQ(read(path).substr(0, 4), std::string("\x05\x00\x00\x00", 4));
}

TEST_F(LoadLocations, FileTheProgramWroteIsWrittenBackByteForByte) {
    Location longest = place(std::string(39, 'L'));  // NUL at 39, 40 and 41 zero
    Location renamed = place("Rio de Janeiro");
    std::memcpy(renamed.name, "Rio", 4);  // "de Janeiro" stays behind the NUL
    Location full = place(std::string(42, 'M'));  // no NUL at all
    Location odd = place("Nowhere", std::numeric_limits<float>::quiet_NaN());
    odd.dst_method = 9;
    odd.observes_dst = 0;
    std::memcpy(odd.dst_start, "APR 2\0zzzzzz", 12);
    Location home = local_place("Home", 5.75f);
    std::memset(home.dst_end + 6, 0xEE, 6);  // the unread tail of a rule block
    const std::string file = locations_file({1, 1}, {longest, full, odd, renamed, home});
    write(path, file);

    for (int round = 0; round < 2; ++round) {
        list.clear();
        EXPECT_EQ(load().status, LoadStatus::read_whole);
        EXPECT_EQ(names(list), (std::vector<std::string>{std::string(39, 'L'),
                                                         std::string(42, 'M'), "Nowhere", "Rio"}));
        EXPECT_TRUE(save().ok());
        EXPECT_EQ(read(path), file) << "round " << round;
    }
}

TEST_F(LoadLocations, UnsortedFileComesOutInListOrderEqualNamesInFileOrder) {
    const Location r1 = place("rome", 1), r2 = place("Rome", 2), b = place("Berlin");
    const Location r3 = place("ROME", 3), home = local_place("Home", 0);
    write(path, locations_file({0, 0}, {r1, b, home, r2, r3}));
    EXPECT_EQ(load().status, LoadStatus::read_whole);
    EXPECT_TRUE(save().ok());
    EXPECT_EQ(read(path), locations_file({0, 0}, {b, r1, r2, r3, home}));
}

TEST_F(LoadLocations, OutOfMemoryKeepsWhatWasReadAndLeaksNothing) {
    const Location a = place("Athens"), b = place("Berlin"), c = place("Cairo");
    const Location home = local_place("Home", 0);
    const struct {
        std::vector<Location> file;
        long failing;  // which allocation fails
        bool ok;
        std::vector<std::string> names;
        const char* local;  // nullptr: none
    } cases[] = {
        {{c, home, a, b}, 1, false, {}, nullptr},
        {{c, home, a, b}, 2, false, {"Cairo"}, nullptr},
        {{c, home, a, b}, 3, false, {"Cairo"}, "Home"},
        {{c, home, a, b}, 4, false, {"Athens", "Cairo"}, "Home"},
        {{c, home, a, b}, 5, true, {"Athens", "Berlin", "Cairo"}, "Home"},
        {{b, a}, 3, false, {"Athens", "Berlin"}, nullptr},  // the default Local record
    };
    for (const LoadBy by : {LoadBy::reading, LoadBy::mapping}) {
        for (const auto& c_ : cases) {
            list.clear();
            local.reset();
            write(path, locations_file({0, 0}, c_.file));
            alloc_testing::fail_once_at(c_.failing);
            const LoadResult result = load_locations(list, settings, local, default_local, path.c_str(), by);
            const std::string what = std::to_string(c_.failing) + (by == LoadBy::mapping ? " mapped" : " read");
            EXPECT_EQ(result.ok(), c_.ok) << what;
            EXPECT_EQ(result.status == LoadStatus::out_of_memory, !c_.ok) << what;
            alloc_testing::reset();
            EXPECT_EQ(names(list), c_.names) << what;
            EXPECT_EQ(local == nullptr ? std::string("none") : name_of(*local),
                      c_.local == nullptr ? "none" : c_.local)
                << what;
        }
    }
}

TEST_F(LoadLocations, FileLargerThanAnyListIsRefusedBeforeAnythingIsAllocated) {
    // Sparse, so they take no room: just past the bound, and 20 GB.
    for (const std::uintmax_t size : {std::uintmax_t{64} << 20 | 1, std::uintmax_t{20} << 30}) {
        write(path, "");
        std::filesystem::resize_file(path, size);
        list.clear();
        alloc_testing::fail_from(2);  // the default Local record, and nothing more
        const LoadResult result = load();
        alloc_testing::reset();
        EXPECT_EQ(result.status, LoadStatus::not_read_whole) << size;
        EXPECT_EQ(result.error, EFBIG) << size;
        EXPECT_EQ(result.reason(), "Is larger than 64 MiB, far more than any list");
        EXPECT_EQ(list.count(), 0);
    }
}

// All a load says, to tell a mapped load from a read one.
struct Loaded {
    LoadStatus status;
    int error;
    std::string reason, settings, local;
    std::vector<std::string> records;  // whole, in list order
    bool operator==(const Loaded&) const = default;
};

TEST_F(LoadLocations, AMappedFileLoadsExactlyAsTheSameFileRead) {
    const Location a = place("Athens"), b = place("Berlin"), c = place("Cairo");
    const Location home = local_place("Home", 5.75f), cottage = local_place("Cottage", 1, -1);
    std::vector<Location> many;  // records across page boundaries
    for (int i = 0; i < 200; ++i) many.push_back(place("P" + std::to_string(i * 37 % 200), i % 24 - 11.5f));
    const struct {
        const char* what;
        std::string bytes;
        std::uintmax_t sparse_size;  // 0: the bytes as they are
    } cases[] = {
        {"a whole list", locations_file({1, 0}, {c, a, b}), 0},
        {"a Local record in the middle", locations_file({0, 1}, {c, home, a, b}), 0},
        {"two Local records", locations_file({0, 0}, {cottage, a, home, b}), 0},
        {"a partial last record", locations_file({1, 1}, {a, home}) + std::string(40, '\x01'), 0},
        {"records across pages", locations_file({0, 1}, many), 0},
        {"the settings only", locations_file({3, 0}, {}), 0},
        {"half the settings", std::string("\x07\x00", 2), 0},
        {"an empty file", "", 0},
        {"a file larger than any list", "", std::uintmax_t{64} << 20 | 1},
    };
    for (const auto& c_ : cases) {
        write(path, c_.bytes);
        if (c_.sparse_size != 0) std::filesystem::resize_file(path, c_.sparse_size);
        Loaded by[2];
        for (const LoadBy way : {LoadBy::reading, LoadBy::mapping}) {
            list.clear();
            store_testing::fail_read_at(0);
            const LoadResult result = load_locations(list, settings, local, default_local, path.c_str(), way);
            if (way == LoadBy::mapping && !c_.bytes.empty() && c_.sparse_size == 0) {
                EXPECT_EQ(store_testing::reads(), 0) << c_.what << ": mapped, not read";
            }
            Loaded& got = by[way == LoadBy::mapping];
            got = {result.status, result.error, result.reason(), bytes_of(&settings, sizeof settings),
                   local != nullptr ? bytes_of(local.get(), sizeof(Location)) : "none", {}};
            for (int i = 0; i < list.count(); ++i) got.records.push_back(bytes_of(list.at(i), sizeof(Location)));
        }
        EXPECT_EQ(by[1], by[0]) << c_.what;
        EXPECT_EQ(by[0].status, c_.sparse_size == 0 ? LoadStatus::read_whole : LoadStatus::not_read_whole)
            << c_.what;
    }
}

// What a reader stalled after its load (on a full pipe) finds when another
// program cuts the file short meanwhile: the records before the cut, zeros
// after it, and a cut it can tell of, never a SIGBUS.
TEST_F(LoadLocations, RecordsOfAMappedFileCutAfterTheLoadReadZerosPastTheCutAndSaySo) {
    std::vector<Location> many;
    for (int i = 0; i < 200; ++i) many.push_back(place("P" + std::to_string(1000 + i)));
    write(path, locations_file({0, 0}, many));
    ASSERT_EQ(load_locations(list, settings, local, default_local, path.c_str(), LoadBy::mapping).status,
              LoadStatus::read_whole);
    ASSERT_EQ(list.count(), 200);
    std::filesystem::resize_file(path, 4 + 10 * sizeof(Location));

    EXPECT_EQ(name_of(*list.at(9)), "P1009");
    EXPECT_EQ(name_of(*list.at(199)), "") << "a page past the cut";
    EXPECT_TRUE(posix::any_mapping_was_cut());
}

}  // namespace
}  // namespace chronomap::testing
