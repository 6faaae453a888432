#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/zone/zone_fixture.h"
#include "zone/clock.h"
#include "zone/clock_testing.h"
#include "zone/wall_time.h"

namespace chronomap {
namespace {

using testing::at;

// Walks the calendar one day at a time with its own month lengths and leap rule,
// so the O(1) arithmetic is checked against plain counting.
TEST(Calendar, EveryDayFrom1900To2100MatchesADayByDayCount) {
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int64_t n = -25567;  // 1900-01-01
    int weekday = 1;          // a Monday
    bool saw_epoch = false;
    for (int year = 1900; year <= 2100; ++year) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 0; month < 12; ++month) {
            const int length = lengths[month] + (month == 1 && leap ? 1 : 0);
            for (int day = 1; day <= length; ++day, ++n, weekday = (weekday + 1) % 7) {
                if (year == 1970 && month == 0 && day == 1) {
                    ASSERT_EQ(n, 0);
                    saw_epoch = true;
                }
                ASSERT_EQ(day_number(year, month, day), n) << year << '-' << month << '-' << day;
                const WallFields first = wall_fields(n * 86400);
                const WallFields last = wall_fields(n * 86400 + 86399);
                ASSERT_EQ(first.year, year);
                ASSERT_EQ(first.month, month);
                ASSERT_EQ(first.day, day);
                ASSERT_EQ(first.weekday, weekday) << year << '-' << month << '-' << day;
                ASSERT_EQ(first.hour * 3600 + first.minute * 60 + first.second, 0);
                ASSERT_EQ(last.day, day);
                ASSERT_EQ(last.weekday, weekday);
                ASSERT_EQ(last.hour, 23);
                ASSERT_EQ(last.minute, 59);
                ASSERT_EQ(last.second, 59);
            }
        }
    }
    EXPECT_TRUE(saw_epoch);
}

struct Carry {
    int year, month, day;
    int want_year, want_month, want_day;
};

TEST(Calendar, MonthCarriesIntoTheYearAndDayRunsIntoNeighbouringMonths) {
    const Carry cases[] = {
        {1970, -1, 1, 1969, 11, 1},      // month -1: December before
        {1970, 12, 1, 1971, 0, 1},       // month 12: January after
        {1970, -13, 1, 1968, 11, 1},     // rounds toward minus infinity
        {1970, -12, 1, 1969, 0, 1},
        {1970, 25, 1, 1972, 1, 1},
        {1995, 3, 0, 1995, 2, 31},       // day 0: last day of the month before
        {1995, 3, 31, 1995, 4, 1},       // 31 April is 1 May
        {1995, 1, 29, 1995, 2, 1},       // no 29 February in 1995
        {1996, 1, 29, 1996, 1, 29},
        {1900, 1, 29, 1900, 2, 1},       // 1900 is no leap year
        {2000, 1, 29, 2000, 1, 29},      // 2000 is
        {2000, 0, 367, 2001, 0, 1},
        {1970, 0, -364, 1969, 0, 1},
    };
    for (const Carry& c : cases) {
        const WallFields f = wall_fields(day_number(c.year, c.month, c.day) * 86400);
        EXPECT_EQ(f.year, c.want_year) << c.year << ' ' << c.month << ' ' << c.day;
        EXPECT_EQ(f.month, c.want_month) << c.year << ' ' << c.month << ' ' << c.day;
        EXPECT_EQ(f.day, c.want_day) << c.year << ' ' << c.month << ' ' << c.day;
    }
}

TEST(Calendar, MomentsBeforeTheEpochRoundDownToThePreviousDay) {
    const WallFields f = wall_fields(-1);
    EXPECT_EQ(f.year, 1969);
    EXPECT_EQ(f.month, 11);
    EXPECT_EQ(f.day, 31);
    EXPECT_EQ(f.hour, 23);
    EXPECT_EQ(f.minute, 59);
    EXPECT_EQ(f.second, 59);
    EXPECT_EQ(f.weekday, 3);  // Wednesday
    EXPECT_EQ(wall_fields(-86400).day, 31);
    EXPECT_EQ(wall_fields(-86401).day, 30);
}

// Whatever a caller passes, the fields stay in their ranges (and sanitizers stay quiet).
TEST(Calendar, ExtremeArgumentsGiveFieldsInRange) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::int64_t values[] = {kMin, kMin + 1, -1'000'000'000'000, -1, 0,
                                   1'000'000'000'000, kMax - 1, kMax};
    for (std::int64_t a : values) {
        for (std::int64_t b : values) {
            for (std::int64_t c : values) {
                const std::int64_t n = day_number(a, b, c);
                // Stays small enough to be turned into seconds.
                EXPECT_LT(std::abs(n), kMax / 86400 / 4);
            }
        }
        const WallFields f = wall_fields(a);
        EXPECT_GE(f.month, 0);
        EXPECT_LE(f.month, 11);
        EXPECT_GE(f.day, 1);
        EXPECT_LE(f.day, 31);
        EXPECT_GE(f.hour, 0);
        EXPECT_LE(f.hour, 23);
        EXPECT_GE(f.minute, 0);
        EXPECT_LE(f.minute, 59);
        EXPECT_GE(f.second, 0);
        EXPECT_LE(f.second, 59);
        EXPECT_GE(f.weekday, 0);
        EXPECT_LE(f.weekday, 6);
    }
}

TEST(ClockReadings, BecomeWallSecondsWithNoOffset) {
    EXPECT_EQ(wall_seconds(at(1995, 6, 10, 14, 30, 20)), 805'386'620);
    EXPECT_EQ(wall_seconds(at(1970, 0, 1, 0, 0, 0)), 0);
    EXPECT_EQ(wall_seconds(at(2037, 11, 31, 23, 59, 59)), 2'145'916'799);
}

// 32-bit wall seconds would wrap here; the clock goes on instead.
TEST(ClockReadings, KeepWorkingOutside1970To2037) {
    const WallSeconds late_seconds = wall_seconds(at(2100, 2, 1, 12, 0, 0));
    const WallFields late = wall_fields(late_seconds);
    EXPECT_GT(late_seconds, std::int64_t{INT32_MAX});
    EXPECT_EQ(late.year, 2100);
    EXPECT_EQ(late.month, 2);
    EXPECT_EQ(late.hour, 12);
    const WallFields early = wall_fields(wall_seconds(at(1901, 0, 1, 0, 0, 0)));
    EXPECT_EQ(early.year, 1901);
    EXPECT_EQ(early.weekday, 2);  // a Tuesday
}

TEST(ClockReadings, OddOnesGiveADefinedMoment) {
    const ClockReading odd[] = {
        at(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX),
        at(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN),
        at(40000, 0, 1), at(-40000, 0, 1), at(1995, 6, 10, 25, 61, 61)};
    for (const ClockReading& r : odd) {
        const WallFields f = wall_fields(wall_seconds(r));
        EXPECT_GE(f.hour, 0);
        EXPECT_LE(f.hour, 23);
    }
    // hour 25 runs into the next day
    EXPECT_EQ(wall_fields(wall_seconds(at(1995, 6, 10, 25, 0, 0))).day, 11);
}

TEST(ClockSource, DefaultSourceIsTheComputersLocalTimeAndCanBeRestored) {
    set_fixed_clock(at(1980, 4, 5, 6, 7, 8));
    EXPECT_EQ(read_clock().year, 1980);
    set_clock_source(nullptr);
    const ClockReading r = read_clock();
    const ClockReading s = system_clock_reading();
    // Both read within the same minute unless the minute turned between them.
    EXPECT_NE(r.year, 1980);
    EXPECT_TRUE(r.minute == s.minute || (r.minute + 1) % 60 == s.minute);
    EXPECT_GE(s.millisecond, 0);
    EXPECT_LE(s.millisecond, 999);
}

TEST(ClockSource, ARunningClockStartsAtItsReadingAndRunsOn) {
    set_running_clock(at(1995, 11, 31, 23, 59, 59, 990));
    const WallSeconds start = wall_seconds(at(1995, 11, 31, 23, 59, 59));
    const ClockReading first = read_clock();
    const ClockReading second = read_clock();
    set_clock_source(nullptr);
    const std::int64_t first_ms = wall_seconds(first) * 1000 + first.millisecond;
    const std::int64_t second_ms = wall_seconds(second) * 1000 + second.millisecond;
    EXPECT_GE(first_ms, start * 1000 + 990);
    EXPECT_LT(first_ms, start * 1000 + 990 + 5000);
    EXPECT_GE(second_ms, first_ms);
}

TEST(ClockReadings, MillisecondsSinceTheEpochBecomeAReadingAndBack) {
    const std::int64_t cases[] = {0,
                                  -1,  // 1969-12-31 23:59:59.999
                                  wall_seconds(at(1995, 6, 10, 14, 30, 20)) * 1000 + 999,
                                  wall_seconds(at(2100, 1, 29, 0, 0, 0)) * 1000,
                                  wall_seconds(at(1900, 0, 1, 0, 0, 0)) * 1000 - 1};
    for (const std::int64_t ms : cases) {
        const ClockReading r = clock_reading_at(ms);
        EXPECT_EQ(wall_seconds(r) * 1000 + r.millisecond, ms) << ms;
        EXPECT_GE(r.millisecond, 0);
        EXPECT_LE(r.millisecond, 999);
    }
    const ClockReading before_epoch = clock_reading_at(-1);
    EXPECT_EQ(before_epoch.year, 1969);
    EXPECT_EQ(before_epoch.second, 59);
    EXPECT_EQ(before_epoch.millisecond, 999);
}

TEST(MinuteBoundary, TheWaitRunsToTheStartOfTheNextMinute) {
    const struct {
        const char* what;
        ClockReading reading;
        int wait_ms;
    } cases[] = {
        {"a minute's own start", at(1995, 6, 10, 14, 31, 0, 0), 60000},
        {"the last millisecond of its first second", at(1995, 6, 10, 14, 31, 0, 999), 59001},
        {"its last millisecond", at(1995, 6, 10, 14, 31, 59, 999), 1},
        {"half way through", at(1995, 6, 10, 14, 31, 30, 500), 29500},
        {"the last minute of a year", at(1995, 11, 31, 23, 59, 58, 250), 1750},
        {"a leap second, which ends its minute", at(1995, 11, 31, 23, 59, 60, 500), 500},
        {"fields below their range", at(1995, 6, 10, 14, 31, -7, -3), 60000},
        {"fields above their range", at(1995, 6, 10, 14, 31, 75, 4000), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(milliseconds_to_next_minute(c.reading), c.wait_ms) << c.what;
}

TEST(Offsets, HoursBecomeSecondsTruncatedTowardZero) {
    const struct {
        float hours;
        std::int64_t seconds;
    } cases[] = {
        {0.0f, 0},        {-5.0f, -18000}, {5.75f, 20700},   {-12.0f, -43200},
        {12.0f, 43200},   {5.3f, 19080},   {-5.3f, -19080},  {0.0001f, 0},
        {-0.0001f, 0},    {9.5f, 34200},   {-0.25f, -900},
    };
    for (const auto& c : cases) EXPECT_EQ(offset_seconds(c.hours), c.seconds) << c.hours;
}

TEST(Offsets, NonFiniteOffsetsCountAsZeroAndHugeOnesAreBounded) {
    EXPECT_EQ(offset_seconds(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(offset_seconds(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(offset_seconds(-std::numeric_limits<float>::infinity()), 0);
    const std::int64_t high = offset_seconds(1e30f);
    const std::int64_t low = offset_seconds(-1e30f);
    EXPECT_GT(high, offset_seconds(1000.0f));
    EXPECT_LT(low, offset_seconds(-1000.0f));
    EXPECT_EQ(high, -low);
    EXPECT_EQ(offset_seconds(std::numeric_limits<float>::max()), high);
    // Two of them and a clock reading still add up without overflow.
    EXPECT_LT(high, std::numeric_limits<std::int64_t>::max() / 4);
}

}  // namespace
}  // namespace chronomap
