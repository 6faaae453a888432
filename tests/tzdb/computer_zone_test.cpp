// The computer's own zone and the default Local record made for it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/tzdb_seams.h"
#include "tests/tzdb/scoped_tz.h"
#include "tests/tzdb/tzif_builder.h"
#include "tzdb/computer_zone.h"
#include "tzdb/computer_zone_testing.h"

namespace chronomap::tzdb {
namespace {

using testing::c_local_time;
using testing::kSummer;
using testing::kWinter;
using testing::reading_of;
using testing::ScopedTz;

constexpr const char* kZoneinfo = "/usr/share/zoneinfo";

class Folder {
public:
    Folder() {
        std::string name = (std::filesystem::temp_directory_path() / "chronomap-zone-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        path_ = name;
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string zone_bytes(const std::string& zone) {
    return read_zone_file(std::string(kZoneinfo) + "/" + zone).value_or("");
}

// For every way TZ can name a zone, the record gives the C library's offset
// at a winter and a summer instant, with the clock reading the C library's
// local time then.
TEST(ComputerLocal, GivesTheCLibrarysOffsetInWinterAndSummerForEveryFormOfTz) {
    const struct {
        std::optional<std::string> tz;
        float standard;
        bool dst;
        LocalFrom from;
    } cases[] = {
        {"Europe/Berlin", 1.0f, true, LocalFrom::ZoneData},
        {":Asia/Kolkata", 5.5f, false, LocalFrom::ZoneData},
        {"America/New_York", -5.0f, true, LocalFrom::ZoneData},
        {"Australia/Sydney", 10.0f, true, LocalFrom::ZoneData},
        {"UTC", 0.0f, false, LocalFrom::ZoneData},
        {"", 0.0f, false, LocalFrom::ZoneData},
        {"<+0530>-5:30", 5.5f, false, LocalFrom::ZoneData},
        {"EST5EDT,M3.2.0,M11.1.0", -5.0f, true, LocalFrom::ZoneData},
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", 12.0f, true, LocalFrom::ZoneData},
        {std::string(kZoneinfo) + "/Asia/Tokyo", 9.0f, false, LocalFrom::ZoneData},
        {"Nowhere/Atlantis", 0.0f, false, LocalFrom::ZoneData},  // glibc then uses UTC
        {"Pacific/Kiritimati", 14.0f, false, LocalFrom::ZoneData},  // never clamped
        {"Asia/Kathmandu", 5.75f, false, LocalFrom::ZoneData},
        // Daylight saving of half an hour or of two: no record holds it.
        {"Australia/Lord_Howe", 10.5f, false, LocalFrom::CLibraryOffset},
        {"Antarctica/Troll", 0.0f, false, LocalFrom::CLibraryOffset},
    };
    for (const auto& c : cases) {
        const ScopedTz tz(c.tz);
        for (const std::time_t instant : {kWinter, kSummer}) {
            const std::tm local = c_local_time(instant);
            const ClockReading now = reading_of(local);
            const DefaultLocal made = make_computer_local(ZoneSources::from_environment(), now);
            SCOPED_TRACE(c.tz.value_or("(unset)") + " at " + std::to_string(instant) + ": " + made.how);
            EXPECT_EQ(made.from, c.from);
            EXPECT_STREQ(made.record.name, "Local");
            EXPECT_EQ(made.record.is_local, 1);
            EXPECT_EQ(local_record_offset_at(made.record, now), local.tm_gmtoff);
            EXPECT_EQ(local_zone_disagreement(made.record, now), "");
            if (c.from == LocalFrom::CLibraryOffset) continue;  // the offset of the moment
            EXPECT_EQ(made.record.gmt_offset, c.standard);
            EXPECT_EQ(made.record.observes_dst, c.dst ? 1 : 0);
        }
    }
}

// The zone's data says Tokyo while the C library reads Berlin: the record
// follows the C library, with Berlin's own rule from its offsets.
TEST(ComputerLocal, ZoneDataTheCLibraryDoesNotUseGivesWayToTheCLibrarysOffsets) {
    const Folder tzdir;
    tzdir.write("Europe/Berlin", zone_bytes("Asia/Tokyo"));
    const ScopedTz tz("Europe/Berlin");
    ZoneSources sources = ZoneSources::from_environment();
    sources.tzdir = tzdir.path("");
    const ClockReading now = reading_of(c_local_time(kSummer));

    const DefaultLocal made = make_computer_local(sources, now);
    EXPECT_EQ(made.from, LocalFrom::CLibraryFit) << made.how;
    sources.tzdir.clear();
    const DefaultLocal from_data = make_computer_local(sources, now);
    ASSERT_EQ(from_data.from, LocalFrom::ZoneData) << from_data.how;
    EXPECT_EQ(std::memcmp(&made.record, &from_data.record, sizeof(Location)), 0)
        << made.how << "\n" << from_data.how;
}

// Keeps what make_computer_local hands it, and counts the fits it is asked for.
class CountingKeeper final : public ComputerZoneKeeper {
public:
    ZoneFit computer_fit(const TzData& zone, int year) override {
        ++fits;
        return fit_record(zone, year, OffsetRange::Any);
    }
    std::optional<DefaultLocal> made_from(std::string_view stamp, int year) const override {
        for (const auto& [kept_stamp, kept_year, made] : kept)
            if (kept_stamp == stamp && kept_year == year) return made;
        return std::nullopt;
    }
    void keep_made(std::string_view stamp, int year, const DefaultLocal& made) override {
        kept.emplace_back(std::string(stamp), year, made);
    }

    int fits = 0;
    std::vector<std::tuple<std::string, int, DefaultLocal>> kept;
};

// A record made from the zone's data is taken again while the zone file is
// the one it came from and it gives the C library's offset now; a file put in
// the zone's place, or a kept record at another offset, is read and fitted anew.
TEST(ComputerLocal, ARecordKeptByTheZoneFilesStampIsTakenWhileTheFileAndTheOffsetHold) {
    const Folder folder;
    const std::string zone = folder.write("Berlin", zone_bytes("Europe/Berlin"));
    const ScopedTz tz(zone);
    const ZoneSources sources = ZoneSources::from_environment();
    const ClockReading now = reading_of(c_local_time(kSummer));
    const std::string stamp = zone_file_stamp(sources);
    ASSERT_TRUE(stamp.starts_with(zone + " ")) << stamp;

    CountingKeeper keeper;
    const DefaultLocal made = make_computer_local(sources, now, &keeper);
    ASSERT_EQ(made.from, LocalFrom::ZoneData) << made.how;
    ASSERT_EQ(keeper.fits, 1);
    ASSERT_EQ(keeper.kept.size(), 1u);
    EXPECT_EQ(std::get<0>(keeper.kept[0]), stamp);

    const DefaultLocal again = make_computer_local(sources, now, &keeper);
    EXPECT_EQ(keeper.fits, 1);  // nothing read or fitted
    EXPECT_EQ(std::memcmp(&again.record, &made.record, sizeof(Location)), 0);
    EXPECT_EQ(again.how, made.how);
    EXPECT_EQ(again.from, LocalFrom::ZoneData);

    // Another year is made for itself.
    ClockReading next_year = now;
    next_year.year += 1;
    (void)make_computer_local(sources, next_year, &keeper);
    EXPECT_EQ(keeper.fits, 2);

    // The same bytes put in its place: another file.
    const std::string copy = folder.write("Berlin.new", zone_bytes("Europe/Berlin"));
    std::filesystem::rename(copy, zone);
    EXPECT_NE(zone_file_stamp(sources), stamp);
    (void)make_computer_local(sources, now, &keeper);
    EXPECT_EQ(keeper.fits, 3);

    // Kept at another offset than the C library's now: not taken.
    CountingKeeper wrong;
    DefaultLocal tokyo = made;
    tokyo.record.gmt_offset = 9.0f;
    tokyo.record.observes_dst = 0;
    wrong.keep_made(zone_file_stamp(sources), now.year, tokyo);
    const DefaultLocal checked = make_computer_local(sources, now, &wrong);
    EXPECT_EQ(wrong.fits, 1);
    EXPECT_EQ(std::memcmp(&checked.record, &made.record, sizeof(Location)), 0);

    // A TZ rule names no file, so nothing is kept by a stamp.
    const ScopedTz rule("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(zone_file_stamp(ZoneSources::from_environment()), "");
}

// With TZ unset, the file at /etc/localtime is the zone (here a fixture, which
// the C library is pointed at too); TZDIR moves where names are looked up.
TEST(ComputerZone, ReadsLocaltimeWhenTzIsUnsetAndNamesUnderTzdir) {
    const Folder folder;
    const std::string localtime = folder.write("localtime", zone_bytes("Asia/Kolkata"));
    folder.write("zones/Test/Zone", testing::tzif("<+0930>-9:30"));

    ZoneSources unset;
    unset.tz = std::nullopt;
    unset.localtime = localtime;
    {
        const ScopedTz tz(":" + localtime);
        const ClockReading now = reading_of(c_local_time(kWinter));
        const DefaultLocal made = make_computer_local(unset, now);
        EXPECT_EQ(made.from, LocalFrom::ZoneData) << made.how;
        EXPECT_EQ(made.record.gmt_offset, 5.5f);
    }
    EXPECT_EQ(computer_zone(unset).from, localtime);

    ZoneSources named;
    named.tz = "Test/Zone";
    named.tzdir = folder.path("zones");
    const ComputerZone zone = computer_zone(named);
    EXPECT_EQ(zone.from, folder.path("zones") + "/Test/Zone");
    ASSERT_TRUE(zone.data.rule);
    EXPECT_EQ(zone.data.rule->std_offset, 9 * 3600 + 1800);

    unset.localtime = folder.path("absent");
    EXPECT_EQ(computer_zone(unset).data.types.at(0).utoff, 0);
}

// Nothing at a zone path can stall or flood the reader: a FIFO without a
// writer, a directory, a device, a file too big to be a zone.
TEST(ComputerZone, OnlyRegularFilesOfZoneSizeAreReadAndNothingBlocks) {
    const Folder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = folder.write("big", std::string(kMaxZoneFileSize + 1, 'x'));
    const std::string fits = folder.write("fits", std::string(kMaxZoneFileSize, 'x'));
    for (const std::string& path : {fifo, folder.path(""), std::string("/dev/zero"), big,
                                    folder.path("absent")})
        EXPECT_FALSE(read_zone_file(path)) << path;
    EXPECT_EQ(read_zone_file(fits).value_or("").size(), kMaxZoneFileSize);

    ZoneSources sources;
    sources.tz = std::nullopt;
    sources.localtime = fifo;
    const ComputerZone zone = computer_zone(sources);
    EXPECT_EQ(zone.data.types.at(0).utoff, 0) << zone.from;
}

// A zone whose file is there but cannot be followed is told apart from UTC
// that glibc takes on purpose (no /etc/localtime, an empty TZ).
TEST(ComputerZone, DamagedOrUnreadableZonesAreToldApartFromUtcOnPurpose) {
    const Folder folder;
    std::vector<std::pair<std::int64_t, int>> hourly;
    for (int k = 0; k < 2000; ++k) hourly.emplace_back(1'700'000'000 + 3600LL * k, k % 2);
    const struct {
        std::string bytes;
        bool unreadable;
    } files[] = {
        {zone_bytes("Europe/Berlin"), false},
        {testing::tzif("<+14>-14"), false},
        {testing::tzif("", {{0, false}, {3600, true}}, hourly), true},
        {testing::tzif("", {{0, false}, {27 * 3600, false}}, {{1'700'000'000, 1}}), true},
        {testing::tzif("", {{0, false}, {-2147483647 - 1, false}}, {{1'700'000'000, 1}}), true},
        {testing::tzif("<-27>27"), true},
        {"not a zone file", true},
    };
    for (const auto& file : files) {
        ZoneSources sources;
        sources.tz = std::nullopt;
        sources.localtime = folder.write("localtime", file.bytes);
        const ComputerZone zone = computer_zone(sources);
        EXPECT_EQ(!zone.unreadable.empty(), file.unreadable) << &file - files << ": " << zone.from;
        if (file.unreadable) {
            EXPECT_EQ(zone.data.types.at(0).utoff, 0);
        }
    }
    ZoneSources absent;
    absent.tz = std::nullopt;
    absent.localtime = folder.path("absent");
    EXPECT_EQ(computer_zone(absent).unreadable, "");
    ZoneSources empty;
    empty.tz = "";
    EXPECT_EQ(computer_zone(empty).unreadable, "");
    ZoneSources nowhere;
    nowhere.tz = "Nowhere/Atlantis";
    EXPECT_EQ(computer_zone(nowhere).unreadable, "");
}

// What would stall the C library's first local time is found before it looks.
TEST(ComputerZone, AZoneSourceThatIsNoRegularFileIsFoundUnsafeWhateverNamesIt) {
    const Folder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), folder.path("link-to-fifo").c_str()), 0);
    folder.write("zones/Test/Zone", zone_bytes("Asia/Tokyo"));
    std::filesystem::create_directories(folder.path("zones/Folder"));

    auto localtime_at = [](const std::string& path) {
        ZoneSources sources;
        sources.tz = std::nullopt;
        sources.localtime = path;
        return sources;
    };
    auto tz = [&](const std::string& value) {
        ZoneSources sources;
        sources.tz = value;
        sources.tzdir = folder.path("zones");
        return sources;
    };
    EXPECT_EQ(unsafe_zone_source(localtime_at(fifo)), fifo + ", which is a named pipe, not a zone file");
    EXPECT_NE(unsafe_zone_source(localtime_at(folder.path("link-to-fifo"))), "");
    EXPECT_NE(unsafe_zone_source(localtime_at("/dev/null")), "");
    EXPECT_EQ(unsafe_zone_source(tz(":" + fifo)), "TZ names " + fifo + ", which is a named pipe, not a zone file");
    EXPECT_NE(unsafe_zone_source(tz("Folder")), "");
    for (const ZoneSources& safe : {localtime_at(folder.path("absent")), tz("Test/Zone"), tz(""),
                                    tz("EST5EDT,M3.2.0,M11.1.0")})
        EXPECT_EQ(unsafe_zone_source(safe), "") << safe.tz.value_or(safe.localtime);
}

TEST(ComputerZone, ItsIdentityChangesWithTheLinkOrTheFileAndItsNameComesFromTheLink) {
    const Folder folder;
    const std::string berlin = folder.write("zoneinfo/Europe/Berlin", zone_bytes("Europe/Berlin"));
    const std::string tokyo = folder.write("zoneinfo/Asia/Tokyo", zone_bytes("Asia/Tokyo"));
    ZoneSources sources;
    sources.tz = std::nullopt;
    sources.localtime = folder.path("localtime");
    const std::string absent = zone_identity(sources);

    ASSERT_EQ(::symlink(berlin.c_str(), sources.localtime.c_str()), 0);
    const std::string at_berlin = zone_identity(sources);
    EXPECT_EQ(zone_identity(sources), at_berlin);
    EXPECT_EQ(zone_name(sources), "Europe/Berlin");
    EXPECT_NE(at_berlin, absent);

    // As timedatectl does it: a new link renamed over the old one.
    ASSERT_EQ(::symlink(tokyo.c_str(), folder.path("new-link").c_str()), 0);
    ASSERT_EQ(::rename(folder.path("new-link").c_str(), sources.localtime.c_str()), 0);
    const std::string at_tokyo = zone_identity(sources);
    EXPECT_NE(at_tokyo, at_berlin);
    EXPECT_EQ(zone_name(sources), "Asia/Tokyo");

    // The same link to a file that a tzdata update replaced.
    folder.write("zoneinfo/Asia/Tokyo.new", zone_bytes("Asia/Tokyo"));
    ASSERT_EQ(::rename(folder.path("zoneinfo/Asia/Tokyo.new").c_str(), tokyo.c_str()), 0);
    EXPECT_NE(zone_identity(sources), at_tokyo);

    ZoneSources named;
    named.tz = ":" + tokyo;
    EXPECT_EQ(zone_name(named), "Asia/Tokyo");
    named.tz = "Europe/Berlin";
    EXPECT_EQ(zone_identity(named), "TZ=Europe/Berlin");
    EXPECT_EQ(zone_name(named), "Europe/Berlin");
}

// 02:30 on the day summer time ends in Berlin comes twice; the reading knows
// which, where a wall time alone would be taken for one of them.
TEST(ComputerLocal, TheOffsetOfAReadingInTheRepeatedHourIsTheInstantsOwn) {
    const ScopedTz tz("Europe/Berlin");
    constexpr std::time_t kFirst = 1792888200;  // 2026-10-25 00:30 UTC, 02:30 summer time
    for (const auto& [instant, offset] : {std::pair{kFirst, 7200}, std::pair{kFirst + 3600, 3600}}) {
        const std::tm local = c_local_time(instant);
        ClockReading reading = reading_of(local);
        ASSERT_EQ(reading.hour, 2);
        reading.utc_offset = static_cast<std::int32_t>(local.tm_gmtoff);
        EXPECT_EQ(computer_offset_at(reading), offset);
    }
    EXPECT_EQ(system_clock_reading().utc_offset, c_local_time(std::time(nullptr)).tm_gmtoff);
}

TEST(ComputerLocal, AStoredRecordAtAnotherOffsetIsToldApart) {
    const ScopedTz tz("Europe/Berlin");
    const Location old_default = make_default_local();
    EXPECT_EQ(local_zone_disagreement(old_default, reading_of(c_local_time(kWinter))),
              "This computer's clock is at GMT+1.00; Edit > Local Time Zone sets where it is");
    EXPECT_EQ(local_zone_disagreement(old_default, reading_of(c_local_time(kSummer))),
              "This computer's clock is at GMT+2.00; Edit > Local Time Zone sets where it is");
}

TEST(ComputerLocal, TheProgramsDefaultIsTheComputersUnlessATestPutsInItsOwn) {
    const ScopedTz tz("Asia/Tokyo");
    testing_support::Seams seams;
    testing_support::fixed_clock(seams, reading_of(c_local_time(kWinter)));
    EXPECT_EQ(default_local_record().gmt_offset, 9.0f);
    testing_support::default_local(seams, [] { return make_default_local(); });
    EXPECT_EQ(default_local_record().gmt_offset, -5.0f);
    testing_support::default_local(seams, nullptr);
    EXPECT_EQ(default_local_record().gmt_offset, 9.0f);
}

}  // namespace
}  // namespace chronomap::tzdb
