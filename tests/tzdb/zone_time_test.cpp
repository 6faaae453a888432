// A zone's exact time, against the C library's local time of the same zone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tzdb/scoped_tz.h"
#include "tests/tzdb/tzif_builder.h"
#include "tzdb/zone_time.h"

namespace chronomap::tzdb {
namespace {

using testing::ScopedTz;

// Both sides of the comparison use this one folder: ZoneCache reads the zone from it, and the TZ
// string names the same file by its full path. A mismatch therefore comes from how the file is
// read, not from two releases of the data.
constexpr const char* kZoneinfo = "/usr/share/zoneinfo";

std::int64_t year_start(int year) { return year_start_utc(year); }

// Every instant at which the C library's offset changes in a year, to the second.
std::vector<std::int64_t> c_library_changes(int year) {
    std::vector<std::int64_t> changes;
    // Only the offset is compared, so a change of the daylight flag alone is not listed here; the
    // noon samples in the test still compare the flag.
    auto offset = [](std::int64_t t) { return testing::c_local_time(static_cast<std::time_t>(t)).tm_gmtoff; };
    const std::int64_t end = year_start(year + 1);
    // Compares each half hour with the next. A change at the very first second of the year is not
    // listed, as both samples already have the new offset, while one exactly at end is, by the
    // last step.
    for (std::int64_t t = year_start(year); t < end; t += 1800) {
        if (offset(t) == offset(t + 1800)) continue;
        std::int64_t before = t, after = t + 1800;  // offset(before) != offset(after)
        // Halving keeps the change between the two ends. From 1800 seconds it takes at most 11
        // steps, and after is then the first second with the new offset.
        while (after - before > 1) {
            const std::int64_t middle = before + (after - before) / 2;
            (offset(middle) == offset(before) ? before : after) = middle;
        }
        changes.push_back(after);
    }
    return changes;
}

struct ZoneYear {
    const char* zone;
    int year;
};

class ExactZoneTime : public ::testing::TestWithParam<ZoneYear> {};

// The instants around each change (a second, a minute, half an hour and two
// hours either side) and noon of every day: offset and daylight flag are the
// C library's, whatever the tzdata release says the rules are.
TEST_P(ExactZoneTime, AgreesWithTheCLibraryAroundEveryChangeOfTheYear) {
    const ZoneYear param = GetParam();
    const std::string path = std::string(kZoneinfo) + "/" + param.zone;
    // The file is tested before the cache is asked, so a machine without this zone skips the case,
    // and a null from find() below means that a readable file was not accepted.
    if (::access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path;
    ZoneCache zones(kZoneinfo);
    const TzData* zone = zones.find(param.zone);
    ASSERT_NE(zone, nullptr);
    // Must stand before c_library_changes() and live until the end of the test, because the C
    // library's local time follows the TZ setting of the whole process.
    const ScopedTz tz(std::string(":") + path);

    std::vector<std::int64_t> instants;
    for (const std::int64_t change : c_library_changes(param.year))
        for (const std::int64_t delta : {-7200, -1800, -60, -1, 0, 1, 60, 1800, 7200})
            instants.push_back(change + delta);
    // 43200 seconds is noon UTC, not noon in the zone. These samples cover the long stretches
    // between changes and the zones that have no change at all.
    for (std::int64_t t = year_start(param.year) + 43200; t < year_start(param.year + 1); t += 86400)
        instants.push_back(t);

    for (const std::int64_t t : instants) {
        const std::tm c = testing::c_local_time(static_cast<std::time_t>(t));
        const ZoneOffset exact = zone_offset_at(*zone, t);
        ASSERT_EQ(exact.utoff, c.tm_gmtoff) << param.zone << " at " << t;
        ASSERT_EQ(exact.isdst, c.tm_isdst > 0) << param.zone << " at " << t;
        ASSERT_EQ(zone_wall_time(*zone, t), t + c.tm_gmtoff);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, ExactZoneTime,
    ::testing::Values(ZoneYear{"Europe/London", 2026}, ZoneYear{"America/New_York", 2026},
                      ZoneYear{"Australia/Sydney", 2026}, ZoneYear{"America/Santiago", 2026},
                      ZoneYear{"Africa/Casablanca", 2026}, ZoneYear{"Africa/Casablanca", 2027},
                      ZoneYear{"Asia/Gaza", 2026}, ZoneYear{"Australia/Lord_Howe", 2026},
                      ZoneYear{"Antarctica/Troll", 2026}, ZoneYear{"Pacific/Kiritimati", 2026},
                      ZoneYear{"America/Mexico_City", 2022}, ZoneYear{"Asia/Kathmandu", 2026},
                      // Past the explicit transitions the footer's rule decides.
                      ZoneYear{"Europe/London", 2045}, ZoneYear{"Australia/Sydney", 2045},
                      ZoneYear{"America/Santiago", 2045}, ZoneYear{"Australia/Lord_Howe", 2045}),
    [](const ::testing::TestParamInfo<ZoneYear>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, and they must be
        // unique. Africa/Casablanca gives Africa_Casablanca_2026 and Africa_Casablanca_2027, so
        // the year keeps the two apart.
        std::string name = std::string(info.param.zone) + "_" + std::to_string(info.param.year);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(ZoneOffset, StandardOffsetIsTheOneInEffectUnderDaylightSaving) {
    // Standard +1, daylight +2 from 1970 to 2033 by the table; then the rule.
    const std::string bytes = testing::tzif("CET-1CEST,M3.5.0,M10.5.0/3", {{3600, false}, {7200, true}},
                                            {{1000, 1}, {2'000'000'000, 0}});
    const TzifResult parsed = parse_tzif(bytes);
    ASSERT_TRUE(parsed);
    // Second 0 lies before the first transition at 1000, so the first type, +3600, applies.
    EXPECT_EQ(zone_offset_at(*parsed.data, 0).standard, 3600);
    EXPECT_EQ(zone_offset_at(*parsed.data, 2000).utoff, 7200);
    EXPECT_EQ(zone_offset_at(*parsed.data, 2000).standard, 3600);
    // The rule past the table: mid-July 2045 is daylight saving, January not.
    const std::int64_t july = year_start(2045) + 195 * 86400, january = year_start(2045) + 14 * 86400;
    // Day 195 counted from 1 January 2045 is 15 July, and day 14 is 15 January. Both lie past the
    // last transition at 2'000'000'000, so the footer decides.
    EXPECT_TRUE(zone_offset_at(*parsed.data, july).isdst);
    EXPECT_EQ(zone_offset_at(*parsed.data, july).standard, 3600);
    EXPECT_FALSE(zone_offset_at(*parsed.data, january).isdst);
}

TEST(ZoneCache, NamesThatLeaveTheFolderOrNameNoZoneGiveNone) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("chronomap-zones-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Area");
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the cache looks for it.
    std::ofstream(folder / "Area" / "City", std::ios::binary) << testing::tzif("<+03>-3");
    std::ofstream(folder / "Area" / "Junk", std::ios::binary) << "not a zone";
    ZoneCache zones(folder.string());
    const TzData* city = zones.find("Area/City");
    ASSERT_NE(city, nullptr);
    // A POSIX TZ string counts hours west of Greenwich as positive, so "<+03>-3" is three hours
    // east, 10800 seconds.
    EXPECT_EQ(zone_offset_at(*city, testing::kSummer).utoff, 3 * 3600);
    EXPECT_EQ(zones.find("Area/City"), city);  // read once
    // Area/./City and Area//City would lead the file system to the real City file, so a null for
    // them shows that the name itself is refused. Area/Junk exists but holds no zone.
    for (const char* name : {"Area/Junk", "Area/None", "", "/etc/passwd", "../zones/Area/City",
                             "Area/./City", "Area//City", "Area/City/"})
        EXPECT_EQ(zones.find(name), nullptr) << name;
    std::filesystem::remove(folder / "Area" / "City");
    EXPECT_NE(zones.find("Area/City"), nullptr);  // kept until cleared
    zones.clear();
    EXPECT_EQ(zones.find("Area/City"), nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace chronomap::tzdb
