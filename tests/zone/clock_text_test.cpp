#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <string>

#include "tests/zone/zone_fixture.h"
#include "zone/clock.h"
#include "zone/clock_text.h"

namespace chronomap {
namespace {

using testing::at;
using testing::place;
using testing::place_with_preset;
using testing::place_with_rule;
using testing::wall;

// The clock's own reading as a 12-hour clock text, built independently.
std::string as_12_hour(int hour, int minute, const char* weekday) {
    const int h = hour % 12 == 0 ? 12 : hour % 12;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%2d:%02d %s  %s", h, minute, hour < 12 ? "AM" : "PM",
                  weekday);
    return buffer;
}

bool well_formed(const std::string& text) {
    static const std::regex pattern(
        "([ 1][0-9]:[0-5][0-9] (AM|PM)|[0-2][0-9]:[0-5][0-9] Hrs)  (Sun|Mon|Tue|Wed|Thu|Fri|Sat)");
    return std::regex_match(text, pattern);
}

// Texts at a reading of the computer clock, Monday 10 July 1995, 14:30:20
// unless a test moves it.
class ClockText : public ::testing::Test {
protected:
    void clock_at(const ClockReading& r) { now = r; }

    std::string text_of(const Location& location, const Location& local, bool use_24_hour) const {
        char buffer[kClockTextSize];
        clock_text(location, local, use_24_hour, now, buffer, sizeof buffer);
        return buffer;
    }
    std::string local_line(const Location& local, bool use_24_hour = false) const {
        char buffer[kClockTextSize];
        local_clock_text(local, use_24_hour, now, buffer, sizeof buffer);
        return buffer;
    }
    std::string status_of(const Location& local) const {
        char buffer[kStatusTextSize];
        zone_status_text(local, now, buffer, sizeof buffer);
        return buffer;
    }

    ClockReading now = at(1995, 6, 10, 14, 30, 20);
};

// Monday 10 July 1995, 14:30:20 on a computer at GMT-5 with the North American rule.
TEST_F(ClockText, JulyAfternoonAtMinusFiveReadsLondonTokyoAndAdelaide) {
    clock_at(at(1995, 6, 10, 14, 30, 20));
    const Location local = make_default_local();
    const Location london = place_with_preset(0.0f, kMethodUK);
    const Location tokyo = place(9.0f);
    const Location adelaide = place(9.5f);

    char buffer[kClockTextSize];
    EXPECT_EQ(clock_text(london, local, 0, now, buffer, sizeof buffer), wall(1995, 6, 10, 19, 30, 20));
    EXPECT_STREQ(buffer, " 7:30 PM  Mon");
    EXPECT_EQ(text_of(london, local, 1), "19:30 Hrs  Mon");
    EXPECT_EQ(text_of(tokyo, local, 0), " 3:30 AM  Tue");
    EXPECT_EQ(text_of(tokyo, local, 1), "03:30 Hrs  Tue");
    EXPECT_EQ(text_of(adelaide, local, 0), " 4:00 AM  Tue");
    EXPECT_EQ(local_line(local), " 2:30 PM  Mon");
    EXPECT_EQ(status_of(local), "Local TimeZone: GMT-5.00 Hrs+Daylight Savings");
}

TEST_F(ClockText, TwelveAndTwentyFourHourFormsDropTheSeconds) {
    const Location local = place(0.0f);
    const struct {
        int hour;
        const char* twelve;
        const char* twenty_four;
    } cases[] = {
        {0, "12:05 AM  Mon", "00:05 Hrs  Mon"},  {1, " 1:05 AM  Mon", "01:05 Hrs  Mon"},
        {9, " 9:05 AM  Mon", "09:05 Hrs  Mon"},  {10, "10:05 AM  Mon", "10:05 Hrs  Mon"},
        {11, "11:05 AM  Mon", "11:05 Hrs  Mon"}, {12, "12:05 PM  Mon", "12:05 Hrs  Mon"},
        {13, " 1:05 PM  Mon", "13:05 Hrs  Mon"}, {23, "11:05 PM  Mon", "23:05 Hrs  Mon"},
    };
    for (const auto& c : cases) {
        clock_at(at(1995, 6, 10, c.hour, 5, 59));
        EXPECT_EQ(local_line(local, false), c.twelve);
        EXPECT_EQ(local_line(local, true), c.twenty_four);
        // The settings block's flag: any non-zero value means 24 hours.
        const std::int16_t stored_flag = -1;
        EXPECT_EQ(local_line(local, stored_flag), c.twenty_four);
    }
}

TEST_F(ClockText, OffsetsOverMidnightChangeTheWeekday) {
    const struct {
        ClockReading clock;
        float local_offset, place_offset;
        const char* want;
    } cases[] = {
        {at(1995, 6, 10, 20, 0, 0), -5.0f, 9.0f, "10:00 AM  Tue"},   // Monday evening
        {at(1995, 6, 10, 2, 0, 0), 10.0f, -10.0f, " 6:00 AM  Sun"},  // Monday morning
        {at(1995, 6, 15, 23, 30, 0), 0.0f, 1.0f, "12:30 AM  Sun"},   // Saturday night
        {at(1995, 6, 16, 0, 30, 0), 0.0f, -1.0f, "11:30 PM  Sat"},   // Sunday, just after midnight
    };
    for (const auto& c : cases) {
        clock_at(c.clock);
        EXPECT_EQ(text_of(place(c.place_offset), place(c.local_offset), 0), c.want);
    }
}

// From 00:00 to 00:59:59 of the start date the clock reading is already in the
// window but the standard time is not, so an hour is taken off and not put back.
TEST_F(ClockText, FirstHourOfTheStartDateReadsAnHourEarlierWithoutDaylightSaving) {
    // Stored by an older version with the rule of 1995: starts Sunday 2 April.
    Location local = make_default_local();
    set_rule_date(local.dst_start, {kOrdinalFirst, 0, 3});
    set_rule_date(local.dst_end, {kOrdinalLast, 0, 9});
    clock_at(at(1995, 3, 2, 0, 30, 0));
    EXPECT_EQ(local_line(local), "11:30 PM  Sat");
    EXPECT_EQ(status_of(local), "Local TimeZone: GMT-5.00 Hrs");
    clock_at(at(1995, 3, 2, 0, 59, 59));
    EXPECT_EQ(local_line(local), "11:59 PM  Sat");
    clock_at(at(1995, 3, 2, 1, 0, 0));
    EXPECT_EQ(local_line(local), " 1:00 AM  Sun");
    EXPECT_EQ(status_of(local), "Local TimeZone: GMT-5.00 Hrs+Daylight Savings");
    clock_at(at(1995, 3, 1, 23, 59, 0));
    EXPECT_EQ(local_line(local), "11:59 PM  Sat");
}

// Outside the first hour of the start date the Local record shows the clock as it is,
// through the end of daylight saving without a jump.
TEST_F(ClockText, LocalLineFollowsTheComputerClockThroughTheYear) {
    const Location local = make_default_local();
    const Location twin = [&] {
        Location r = local;
        std::memcpy(r.name, "Twin", 5);
        r.is_local = 0;
        return r;
    }();
    const struct {
        ClockReading clock;
        const char* weekday;
    } cases[] = {
        {at(1995, 0, 15, 9, 15, 0), "Sun"},   {at(1995, 3, 2, 1, 0, 0), "Sun"},
        {at(1995, 6, 10, 14, 30, 20), "Mon"}, {at(1995, 9, 28, 22, 0, 0), "Sat"},
        {at(1995, 9, 28, 23, 59, 59), "Sat"}, {at(1995, 9, 29, 0, 0, 0), "Sun"},
        {at(1995, 9, 29, 0, 0, 1), "Sun"},    {at(1995, 9, 29, 0, 30, 0), "Sun"},
        {at(1995, 9, 29, 1, 0, 0), "Sun"},    {at(1995, 11, 31, 23, 59, 0), "Sun"},
        {at(2100, 6, 10, 12, 0, 0), "Sat"},   {at(1901, 6, 10, 12, 0, 0), "Wed"},
    };
    for (const auto& c : cases) {
        clock_at(c.clock);
        const std::string want = as_12_hour(c.clock.hour, c.clock.minute, c.weekday);
        EXPECT_EQ(local_line(local), want) << c.clock.year << '-' << c.clock.month << '-'
                                           << c.clock.day << ' ' << c.clock.hour;
        EXPECT_EQ(text_of(twin, local, 0), want);
    }
}

TEST_F(ClockText, OffsetOffTheQuarterHourIsTruncatedToWholeSeconds) {
    clock_at(at(1995, 6, 10, 0, 0, 0));
    char buffer[kClockTextSize];
    const WallSeconds f = clock_text(place(5.3f), place(0.0f), 1, now, buffer, sizeof buffer);
    EXPECT_EQ(f, wall(1995, 6, 10) + 19'080);
    EXPECT_STREQ(buffer, "05:18 Hrs  Mon");
}

TEST_F(ClockText, StatusTextsForTypicalAndWidestOffsets) {
    clock_at(at(1995, 6, 10, 14, 30, 20));
    const struct {
        Location local;
        const char* want;
    } cases[] = {
        {place(-5.0f), "Local TimeZone: GMT-5.00 Hrs"},
        {place(5.75f), "Local TimeZone: GMT+5.75 Hrs"},
        {place(0.0f), "Local TimeZone: GMT+0.00 Hrs"},
        {place(-12.0f), "Local TimeZone: GMT-12.00 Hrs"},
        {place_with_preset(12.0f, kMethodNorthAmerican),
         "Local TimeZone: GMT+12.00 Hrs+Daylight Savings"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_of(c.local), c.want);
    EXPECT_EQ(std::strlen(cases[4].want), kStatusTextSize - 1);
}

TEST_F(ClockText, StatusLineShowsTheOffsetTheClocksUse) {
    clock_at(at(1995, 6, 10, 14, 30, 20));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float offset;
        const char* shown;
    } cases[] = {
        {nan, "+0.00"},         {inf, "+0.00"},           {-inf, "+0.00"},
        {1e30f, "+1000000.00"}, {-1e30f, "-1000000.00"},  {-5.0f, "-5.00"},
        {5.75f, "+5.75"},       {1000.0f, "+1000.00"},
    };
    for (const auto& c : cases) {
        const Location local = place(c.offset);  // no daylight saving
        const std::string status = status_of(local);
        EXPECT_EQ(status, std::string("Local TimeZone: GMT") + c.shown + " Hrs") << c.offset;
        // A place at GMT reads the computer's time less the offset shown.
        char buffer[kClockTextSize];
        const WallSeconds at_gmt = clock_text(place(0.0f), local, 0, now, buffer, sizeof buffer);
        const double hours = std::strtod(c.shown, nullptr);
        EXPECT_EQ(at_gmt, wall(1995, 6, 10, 14, 30, 20) - static_cast<WallSeconds>(hours * 3600))
            << c.offset;
    }
}

TEST_F(ClockText, TextsStayInsideTheirBuffersForAnyOffset) {
    clock_at(at(1995, 6, 10, 14, 30, 20));
    const float offsets[] = {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -1000.0f,
                             std::numeric_limits<float>::max()};
    for (float offset : offsets) {
        const Location local = place_with_preset(offset, kMethodNorthAmerican);
        char area[96];
        std::memset(area, '#', sizeof area);
        zone_status_text(local, now, area, kStatusTextSize);
        EXPECT_LT(std::strlen(area), kStatusTextSize);
        EXPECT_EQ(std::string(area, 19), "Local TimeZone: GMT");
        for (std::size_t i = kStatusTextSize; i < sizeof area; ++i) ASSERT_EQ(area[i], '#');
    }
    const Location local = make_default_local();
    char area[32];
    std::memset(area, '#', sizeof area);
    zone_status_text(local, now, area, 20);
    EXPECT_STREQ(area, "Local TimeZone: GMT");
    EXPECT_EQ(area[20], '#');
    std::memset(area, '#', sizeof area);
    clock_text(local, local, 0, now, area, 5);
    EXPECT_STREQ(area, " 2:3");
    EXPECT_EQ(area[5], '#');
    zone_status_text(local, now, nullptr, 0);
    clock_text(local, local, 0, now, nullptr, 0);
}

TEST_F(ClockText, OddRecordsFromFilesGiveADefinedText) {
    clock_at(at(1995, 6, 10, 14, 30, 20));
    const Location local = place(0.0f);
    const std::string plain = text_of(place(0.0f), local, 0);
    EXPECT_EQ(plain, " 2:30 PM  Mon");
    // Offsets that are no numbers count as 0.
    EXPECT_EQ(text_of(place(std::numeric_limits<float>::quiet_NaN()), local, 0), plain);
    EXPECT_EQ(text_of(place(std::numeric_limits<float>::infinity()), local, 0), plain);
    EXPECT_EQ(text_of(local, place(-std::numeric_limits<float>::infinity()), 0), plain);
    // Rules that name no day give no daylight saving.
    EXPECT_EQ(text_of(place_with_rule(0.0f, {0, 9, 3}, {3, 0, 9}), local, 0), plain);
    EXPECT_EQ(text_of(place_with_rule(0.0f, {0, 0, -5}, {3, 0, 9}), local, 0), plain);
    // Every byte 0xFF: the offset is a NaN, the rule fields are -1.
    Location ff;
    std::memset(&ff, 0xFF, sizeof ff);
    EXPECT_EQ(text_of(ff, local, 0), plain);
    EXPECT_EQ(text_of(local, ff, 0), plain);
    // Far outside any zone: still a clock text.
    for (float offset : {1e30f, -1e30f, 1000.5f, -1000.5f}) {
        EXPECT_TRUE(well_formed(text_of(place(offset), local, 0))) << offset;
        EXPECT_TRUE(well_formed(text_of(local, place(offset), 1))) << offset;
    }
}

TEST_F(ClockText, ArbitraryRecordBytesAndClockReadingsGiveWellFormedTexts) {
    std::uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    auto random_record = [&] {
        Location r;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
        for (std::size_t k = 0; k < sizeof r; ++k) bytes[k] = static_cast<unsigned char>(next() >> 24);
        return r;
    };
    for (int i = 0; i < 5000; ++i) {
        const int year = i % 3 == 0 ? static_cast<int>(next()) : 1900 + static_cast<int>(next() % 300);
        clock_at(at(year, static_cast<int>(next() % 12), 1 + static_cast<int>(next() % 31),
                    static_cast<int>(next() % 24), static_cast<int>(next() % 60), 0));
        const Location location = random_record();
        const Location local = random_record();
        const bool use_24_hour = i % 2 == 1;
        const std::string text = text_of(location, local, use_24_hour);
        ASSERT_TRUE(well_formed(text)) << '"' << text << '"';
        char status[kStatusTextSize];
        zone_status_text(local, now, status, sizeof status);
        ASSERT_LT(std::strlen(status), kStatusTextSize);
    }
}

}  // namespace
}  // namespace chronomap
