#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/places.h"
#include "tests/tzdb/tzif_builder.h"
#include "tzdb/planned_zone.h"
#include "zone/wall_time.h"

namespace chronomap::tzdb {
namespace {

WallSeconds at(int year, int month, int day, int hour, int minute) {
    return wall_seconds(ClockReading{year, month - 1, day, hour, minute, 0});
}

// A zone on Central Europe's rule, from its footer alone: its changes are at
// 01:00 UTC, 02:00 -> 03:00 in March and 03:00 -> 02:00 in October.
TzData central_europe() {
    TzifResult parsed = parse_tzif(testing::tzif("CET-1CEST,M3.5.0,M10.5.0/3", {{3600, false}}));
    EXPECT_TRUE(parsed) << parsed.message;
    return std::move(*parsed.data);
}

TEST(PlannedZone, ARealZonesSkippedAndRepeatedHoursAreTakenAsStated) {
    const Location utc = testing_support::local_place("Local", 0.0f);
    const ShownAt shows = shown_by_zone(central_europe(), utc, 2027);
    const struct {
        WallSeconds wall, reading;
        WallTimeFit fit;
    } cases[] = {
        {at(2026, 7, 10, 9, 0), at(2026, 7, 10, 7, 0), WallTimeFit::exact},
        {at(2026, 3, 29, 1, 59), at(2026, 3, 29, 0, 59), WallTimeFit::exact},
        {at(2026, 3, 29, 2, 30), at(2026, 3, 29, 1, 30), WallTimeFit::skipped},  // shows 03:30
        {at(2026, 3, 29, 3, 0), at(2026, 3, 29, 1, 0), WallTimeFit::exact},
        {at(2026, 10, 25, 2, 30), at(2026, 10, 25, 0, 30), WallTimeFit::repeated},
        {at(2026, 10, 25, 3, 0), at(2026, 10, 25, 2, 0), WallTimeFit::exact},
    };
    for (const auto& c : cases) {
        const PlannedMoment moment = reading_showing(c.wall, shows);
        EXPECT_EQ(moment.reading, c.reading) << c.wall;
        EXPECT_EQ(moment.fit, c.fit) << c.wall;
    }
    EXPECT_EQ(shows(at(2026, 3, 29, 1, 30)), at(2026, 3, 29, 3, 30));
}

TEST(PlannedZone, AZoneIsNamedOnlyInsideTheZoneinfoFolder) {
    char folder[] = "/tmp/chronomap-zoneinfo-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string root = folder;
    std::filesystem::create_directories(root + "/zones/Europe");
    std::ofstream(root + "/zones/Europe/Testville", std::ios::binary)
        << testing::tzif("CET-1CEST,M3.5.0,M10.5.0/3", {{3600, false}});
    std::ofstream(root + "/zones/Broken", std::ios::binary) << "not a zone";
    std::ofstream(root + "/Outside", std::ios::binary)
        << testing::tzif("UTC0");
    const std::string zoneinfo = root + "/zones";
    EXPECT_TRUE(named_zone("Europe/Testville", zoneinfo));
    for (const char* name : {"", "Europe", "Broken", "Europe/Nowhere", "../Outside",
                             "Europe/../Europe/Testville", "/zones/Europe/Testville",
                             "Europe//Testville", "./Europe/Testville"})
        EXPECT_FALSE(named_zone(name, zoneinfo)) << name;
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace chronomap::tzdb
