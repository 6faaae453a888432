#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

#include "tests/zone/zone_fixture.h"
#include "zone/clock.h"
#include "zone/wall_time.h"

namespace chronomap {
namespace {

using testing::at;
using testing::place;
using testing::place_with_fixed_dates;
using testing::place_with_preset;
using testing::place_with_rule;
using testing::wall;

constexpr std::int16_t kSun = 0, kMon = 1, kSat = 6;
constexpr std::int16_t kFeb = 1, kMar = 2, kApr = 3, kJun = 5, kSep = 8, kOct = 9, kDec = 11;

// 00:00:00 of the day a rule names, as wall seconds.
std::optional<WallSeconds> rule_instant(RuleDate rule, int year) {
    const std::optional<std::chrono::sys_days> day = rule_day(rule, year);
    if (!day) return std::nullopt;
    return std::chrono::sys_seconds{*day}.time_since_epoch().count();
}

WallSeconds fixed_instant(std::int16_t month, std::int16_t day, int year) {
    return std::chrono::sys_seconds{fixed_day({month, day}, year)}.time_since_epoch().count();
}

constexpr int kYear = 1995;

struct RuleCase {
    int year;
    RuleDate rule;
    int want_month, want_day;
};

TEST(RuleDates, NamedWeekdaysOfTheYear) {
    const RuleCase cases[] = {
        {1990, {kOrdinalFirst, kSun, kApr}, kApr, 1},   // 1 April 1990 is itself a Sunday
        {1995, {kOrdinalFirst, kSun, kApr}, kApr, 2},
        {1998, {kOrdinalLast, kSun, kOct}, kOct, 25},   // 1 November is a Sunday
        {1995, {kOrdinalLast, kSun, kSep}, kSep, 24},   // 1 October is a Sunday
        {1996, {kOrdinalLast, kSun, kMar}, kMar, 31},   // the 31st itself
        {1988, {kOrdinalLast, kMon, kFeb}, kFeb, 29},   // leap day
        {2023, {kOrdinalLast, kSun, kDec}, kDec, 31},   // Last in December stays in December
        {2026, {kOrdinalLast, kSat, kDec}, kDec, 26},
        {2026, {kOrdinalSecond, kSun, kMar}, kMar, 8},  // Second means the second
        {2026, {kOrdinalThird, kSun, kMar}, kMar, 15},
        {2026, {kOrdinalFirst, kSun, kMar}, kMar, 1},
        {2026, {4, kSun, kMar}, kMar, 29},              // above Last acts as Last
        {2026, {INT16_MAX, kSun, kMar}, kMar, 29},
        {2026, {-1, kSun, kMar}, kMar, 1},              // below First acts as First
        {2026, {INT16_MIN, kSun, kMar}, kMar, 1},
        {2100, {kOrdinalLast, kSun, kOct}, kOct, 31},
    };
    for (const RuleCase& c : cases) {
        const std::optional<WallSeconds> got = rule_instant(c.rule, c.year);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, wall(c.year, c.want_month, c.want_day))
            << c.year << " ordinal " << c.rule.ordinal << " weekday " << c.rule.weekday
            << " month " << c.rule.month;
    }
}

TEST(RuleDates, FirstSundayOfApril1995IsMidnightOfTheSecond) {
    EXPECT_EQ(rule_instant({kOrdinalFirst, kSun, kApr}, 1995), WallSeconds{796'780'800});
}

TEST(RuleDates, WeekdayOrMonthOutOfRangeNamesNoDay) {
    const RuleDate odd[] = {{0, 7, kApr},  {0, 9, kApr},  {0, -1, kApr}, {3, INT16_MIN, kApr},
                            {0, kSun, 12}, {0, kSun, -1}, {3, kSun, -5}, {-1, -1, -1}};
    for (const RuleDate& r : odd) {
        EXPECT_FALSE(rule_instant(r, kYear).has_value()) << r.ordinal << ' ' << r.weekday << ' ' << r.month;
    }
}

TEST(RuleDates, YearBeyondTheCalendarStillNamesADayInTheRulesMonth) {
    for (int year : {40000, -40000, INT32_MAX, INT32_MIN}) {
        const std::optional<WallSeconds> got = rule_instant({kOrdinalLast, kSun, kOct}, year);
        ASSERT_TRUE(got.has_value());
        const WallFields f = wall_fields(*got);
        EXPECT_EQ(f.month, kOct);
        EXPECT_EQ(f.weekday, kSun);
    }
}

TEST(FixedDates, DaysCarryAcrossMonthsAndYearsForAnyStoredValue) {
    EXPECT_EQ(fixed_instant(3, 2, 1995), wall(1995, 3, 2));
    EXPECT_EQ(fixed_instant(3, 31, 1995), wall(1995, 4, 1));    // 31 April is 1 May
    EXPECT_EQ(fixed_instant(1, 29, 1995), wall(1995, 2, 1));    // no leap day in 1995
    EXPECT_EQ(fixed_instant(0, 0, 1995), wall(1994, 11, 31));
    EXPECT_EQ(fixed_instant(12, 1, 1995), wall(1996, 0, 1));
    EXPECT_EQ(fixed_instant(-5, 1, 1995), wall(1994, 7, 1));
    EXPECT_EQ(fixed_instant(0, 400, 1995), wall(1996, 1, 4));
    EXPECT_EQ(fixed_instant(1, 29, 1996), wall(1996, 1, 29));
    for (int v : {INT16_MIN, -1, INT16_MAX}) {
        const auto stored = static_cast<std::int16_t>(v);
        const WallFields f = wall_fields(fixed_instant(stored, stored, 1995));
        EXPECT_EQ(f.hour, 0);
    }
}

// A record stored with the North American rule of 1995: 2 April 00:00:00 to
// 29 October 00:00:00.
TEST(Window, BoundsAreInclusiveToTheSecond) {
    const Location r = place_with_rule(-5.0f, {kOrdinalFirst, kSun, kApr},
                                       {kOrdinalLast, kSun, kOct}, kMethodNorthAmerican);
    const WallSeconds start = wall(1995, kApr, 2);
    const WallSeconds end = wall(1995, kOct, 29);
    const struct {
        WallSeconds t;
        int want;
    } cases[] = {{start - 1, 0}, {start, 1},   {start + 1, 1}, {wall(1995, 6, 10), 1},
                 {end - 1, 1},   {end, 1},     {end + 1, 0},   {wall(1995, 0, 15), 0},
                 {wall(1995, 11, 15), 0}};
    for (const auto& c : cases) EXPECT_EQ(in_daylight_saving(r, c.t, kYear), c.want == 1) << c.t - start;
}

TEST(Window, StartEqualToEndIsOneSecondLong) {
    const Location r = place_with_fixed_dates(0.0f, {kJun, 1}, {kJun, 1});
    const WallSeconds t = wall(1995, kJun, 1);
    EXPECT_FALSE(in_daylight_saving(r, t - 1, kYear));
    EXPECT_TRUE(in_daylight_saving(r, t, kYear));
    EXPECT_FALSE(in_daylight_saving(r, t + 1, kYear));
}

// Southern hemisphere: last Sunday of October to last Sunday of March.
TEST(Window, WindowOverTheNewYearCoversBothEnds) {
    const Location r = place_with_rule(10.0f, {kOrdinalLast, kSun, kOct},
                                       {kOrdinalLast, kSun, kMar});
    const WallSeconds start = wall(1995, kOct, 29);
    const WallSeconds end = wall(1995, kMar, 26);
    EXPECT_TRUE(in_daylight_saving(r, wall(1995, 0, 15), kYear));
    EXPECT_TRUE(in_daylight_saving(r, wall(1995, 11, 15), kYear));
    EXPECT_FALSE(in_daylight_saving(r, wall(1995, 5, 15), kYear));
    EXPECT_TRUE(in_daylight_saving(r, start, kYear));
    EXPECT_FALSE(in_daylight_saving(r, start - 1, kYear));
    EXPECT_TRUE(in_daylight_saving(r, end, kYear));
    EXPECT_FALSE(in_daylight_saving(r, end + 1, kYear));
}

// At 20:00 on 31 December by the computer clock, places ten hours ahead are
// already in 1996 but keep the windows of 1995.
TEST(Window, PlaceAlreadyInTheNextYearKeepsTheWindowOfTheClocksYear) {
    const ClockReading new_years_eve = at(1995, 11, 31, 20, 0, 0);
    const Location computer = place(0.0f);
    const Location southern = place_with_rule(10.0f, {kOrdinalLast, kSun, kOct},
                                              {kOrdinalLast, kSun, kMar});
    EXPECT_EQ(place_time(southern, computer, new_years_eve).place, wall(1996, 0, 1, 7, 0, 0));
    // The 1996 window would start at 00:00 on 1 January; 1995's ended on 31 December.
    const Location whole_year = place_with_fixed_dates(10.0f, {0, 1}, {11, 31});
    EXPECT_EQ(place_time(whole_year, computer, new_years_eve).place, wall(1996, 0, 1, 6, 0, 0));
    EXPECT_TRUE(in_daylight_saving(whole_year, wall(1996, 0, 1, 6, 0, 0), 1996));
}

TEST(Window, NotObservingIsNeverInWhateverTheRestHolds) {
    Location r = place_with_preset(-5.0f, kMethodNorthAmerican);
    r.observes_dst = 0;
    EXPECT_FALSE(in_daylight_saving(r, wall(1995, 6, 10), kYear));
    std::memset(r.dst_start, 0xFF, kBlockSize);
    std::memset(r.dst_end, 0xFF, kBlockSize);
    for (int method : {-1, 4, INT16_MAX}) {
        r.dst_method = static_cast<std::int16_t>(method);
        EXPECT_FALSE(in_daylight_saving(r, wall(1995, 6, 10), kYear));
    }
    // Any non-zero value means yes.
    Location on = place_with_preset(-5.0f, kMethodNorthAmerican);
    on.observes_dst = -7;
    EXPECT_TRUE(in_daylight_saving(on, wall(1995, 6, 10), kYear));
}

// Both forms at once in each block: the rule says April to October, the fixed
// date says 10 to 20 January. The method alone picks the form.
TEST(Window, MethodFourAndAboveReadFixedDatesBelowReadRules) {
    Location r = place_with_rule(0.0f, {kOrdinalFirst, kSun, kApr}, {kOrdinalLast, kSun, kOct});
    set_fixed_date(r.dst_start, {0, 10});
    set_fixed_date(r.dst_end, {0, 20});
    const WallSeconds january = wall(1995, 0, 15);
    const WallSeconds july = wall(1995, 6, 15);
    const struct {
        std::int16_t method;
        int in_january, in_july;
    } cases[] = {{-1, 0, 1},       {0, 0, 1},       {3, 0, 1},       {INT16_MIN, 0, 1},
                 {4, 1, 0},        {7, 1, 0},       {INT16_MAX, 1, 0}};
    for (const auto& c : cases) {
        r.dst_method = c.method;
        EXPECT_EQ(in_daylight_saving(r, january, kYear), c.in_january == 1) << c.method;
        EXPECT_EQ(in_daylight_saving(r, july, kYear), c.in_july == 1) << c.method;
    }
}

TEST(Window, RuleThatNamesNoDayIsNeverIn) {
    const RuleDate good = {kOrdinalFirst, kSun, kApr};
    const RuleDate bad[] = {{0, 9, kApr}, {0, kSun, -5}, {0, kSun, 12}, {-1, -1, -1}};
    for (const RuleDate& b : bad) {
        for (const Location& r : {place_with_rule(0.0f, b, good), place_with_rule(0.0f, good, b)}) {
            for (int month = 0; month < 12; ++month) {
                EXPECT_FALSE(in_daylight_saving(r, wall(1995, month, 15), kYear));
            }
        }
    }
}

// A deterministic sweep of record bytes and years that no dialog would
// produce: the test agrees with the window, which runs from start to end.
TEST(Window, ArbitraryRecordsGiveWindowsThatAgreeWithTheTest) {
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 20000; ++i) {
        Location r;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
        for (std::size_t k = 0; k < sizeof r; ++k) bytes[k] = static_cast<unsigned char>(next() >> 24);
        if (i % 2 == 0) set_rule_date(r.dst_start, {static_cast<std::int16_t>(next() % 6 - 1),
                                                    static_cast<std::int16_t>(next() % 9 - 1),
                                                    static_cast<std::int16_t>(next() % 14 - 1)});
        const WallSeconds t = static_cast<WallSeconds>(static_cast<std::int32_t>(next()));
        const int year = i % 4 == 0 ? static_cast<int>(next()) : 1900 + static_cast<int>(next() % 200);
        const std::optional<DaylightWindow> window = daylight_window(r, year);
        ASSERT_EQ(in_daylight_saving(r, t, year), window && window->contains(t));
        if (window && r.dst_method < kMethodFixed) {
            ASSERT_EQ(wall_fields(window->start).hour, 0);
            ASSERT_EQ(wall_fields(window->end).weekday, get_rule_date(r.dst_end).weekday);
        }
    }
}

}  // namespace
}  // namespace chronomap
