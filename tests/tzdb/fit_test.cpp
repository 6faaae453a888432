// Fitting one zone to a record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "tests/tzdb/tzif_builder.h"
#include "tzdb/fit.h"
#include "zone/clock.h"
#include "zone/wall_time.h"

namespace chronomap::tzdb {
namespace {

using testing::tzif;

// Turns a POSIX zone footer, with optional types and transitions, into TZif bytes, parses them and
// fits the result to a record for 2026. The tests then check the fit's status, its wording, its
// count of wrong hours and the record's fields. Most go through this helper; those that need the
// parsed data, or a wider offset range, call parse_tzif and fit_record themselves. When parsing
// fails, the helper reports a test failure and returns a left-out fit with the parser's message,
// so the missing data is not dereferenced.
ZoneFit fit(const std::string& footer, std::vector<testing::Type> types = {},
            std::vector<std::pair<std::int64_t, int>> transitions = {}, int year = 2026) {
    const TzifResult parsed = parse_tzif(tzif(footer, std::move(types), std::move(transitions)));
    EXPECT_TRUE(parsed) << parsed.message;
    return parsed ? fit_record(*parsed.data, year) : left_out(parsed.message);
}

TEST(FitRecord, RulesThatMatchAPresetTakeItsMethod) {
    // POSIX footers count hours west of Greenwich as positive, so EST5 must come out as -5 and
    // CET-1 as +1.
    const struct {
        const char* footer;
        float offset;
        std::int16_t method;
    } cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", -5.0f, kMethodNorthAmerican},  // today's US rule
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1.0f, kMethodEuropean},   // today's European rule
        {"EST5EDT,M4.1.0,M10.5.0", -5.0f, kMethodOther},          // the US rule before 2007
        {"XST-1XDT,M3.5.0,M9.5.0", 1.0f, kMethodOther},           // Europe's before 1996
    };
    for (const auto& c : cases) {
        const ZoneFit z = fit(c.footer);
        // A rule that matches no preset is still an exact fit: the record carries the dates
        // itself, and only its method differs.
        EXPECT_EQ(z.status, FitStatus::Exact) << c.footer << ": " << z.how;
        EXPECT_TRUE(z.right_in_year) << c.footer;
        EXPECT_EQ(z.record.gmt_offset, c.offset) << c.footer;
        EXPECT_EQ(z.record.observes_dst, 1) << c.footer;
        EXPECT_EQ(z.record.dst_method, c.method) << c.footer;
    }
}

// The record switches at 00:00 of standard time, New York at 02:00 (07:00 UTC)
// in March and at 01:00 standard time in November: 05:30 and 06:30 UTC on the
// first day, 05:30 on the last.
TEST(FitRecord, HoursOffByTheSwitchingTimeAreCounted) {
    const ZoneFit new_york = fit("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(new_york.how,
              "GMT-5.00, daylight saving Second Sun Mar to First Sun Nov (North American Rule); off in 3 "
              "hours of 2026");
    // Midnight EST is 05:00 UTC. The record is ahead from 05:00 to 07:00 in March and behind from
    // 05:00 to 06:00 in November, which makes 2 + 1 hours.
    EXPECT_EQ(new_york.wrong_hours, 3);
    const ZoneFit kolkata = fit("IST-5:30");
    EXPECT_EQ(kolkata.status, FitStatus::Exact);
    EXPECT_EQ(kolkata.wrong_hours, 0);
    EXPECT_EQ(kolkata.record.observes_dst, 0);
    EXPECT_EQ(kolkata.record.gmt_offset, 5.5f);
    // With no wrong hours, the text ends without the "off in" part.
    EXPECT_EQ(kolkata.how, "GMT+5.50, no daylight saving");
}

// The fitted record, put through the clock's own arithmetic, shows the
// zone's offset at noon UTC on every day of the year outside the switch days.
TEST(FitRecord, FittedRecordShowsTheZonesOffsetThroughTheYear) {
    // A southern zone, so daylight saving runs across New Year and the year both begins and ends
    // in it.
    const TzifResult parsed = parse_tzif(tzif("AEST-10AEDT,M10.1.0,M4.1.0/3"));
    ASSERT_TRUE(parsed);
    const ZoneFit sydney = fit_record(*parsed.data, 2026);
    ASSERT_EQ(sydney.status, FitStatus::Exact) << sydney.how;
    const OffsetHistory history = offset_history(*parsed.data, year_start_utc(2027));
    const Location utc = make_blank();
    for (int day = 0; day < 365; ++day) {
        // Noon UTC misses the gap between the two switches. In October the record switches at
        // 14:00 UTC on the 3rd and Sydney at 16:00; in April both happen at those same hours on
        // the 4th.
        const std::int64_t noon = year_start_utc(2026) + day * 86400 + 43200;
        const WallFields at = wall_fields(noon);
        const ClockReading reading{static_cast<int>(at.year), at.month, at.day, at.hour, 0, 0};
        const PlaceTime shown = place_time(sydney.record, utc, reading);
        EXPECT_EQ(shown.place - shown.gmt, history.offset_at(noon)) << "day " << day;
    }
}

// The computer's own zone is not held to the dialog's range.
TEST(FitRecord, OffsetsBeyondTheEarthsZonesAreKeptWhenAnyRangeIsAsked) {
    for (const char* footer : {"<+1415>-14:15", "<-13>13"}) {
        const TzifResult parsed = parse_tzif(tzif(footer));
        ASSERT_TRUE(parsed);
        const ZoneFit any = fit_record(*parsed.data, 2026, OffsetRange::Any);
        EXPECT_EQ(any.status, FitStatus::Exact) << footer << ": " << any.how;
        // Quarter hours are exact in a float, so the product can be compared without a tolerance:
        // 14.25 * 3600 is 51300.
        EXPECT_EQ(any.record.gmt_offset * 3600.0f, static_cast<float>(parsed.data->rule->std_offset))
            << footer;
        EXPECT_EQ(fit_record(*parsed.data, 2026).status, FitStatus::LeftOut) << footer;
    }
}

// Chatham, Tonga, the Line Islands: the zones east of +12 hours are the Earth's too.
TEST(FitRecord, ZonesUpToFourteenHoursEastFitTheDialogsRange) {
    // Both ends of the range, -12 and +14, belong to it.
    for (const auto& [footer, offset] : {std::pair{"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", 12.75f},
                                         std::pair{"<+13>-13", 13.0f}, std::pair{"<+14>-14", 14.0f},
                                         std::pair{"<-12>12", -12.0f}}) {
        const TzifResult parsed = parse_tzif(tzif(footer));
        ASSERT_TRUE(parsed) << footer;
        const ZoneFit got = fit_record(*parsed.data, 2026);
        EXPECT_EQ(got.status, FitStatus::Exact) << footer << ": " << got.how;
        EXPECT_EQ(got.record.gmt_offset, offset) << footer;
    }
}

TEST(FitRecord, ZonesTheRecordCannotHoldAreLeftOutWithTheReason) {
    // Day 190 counted from 0 is 10 July, so both transitions of the three-offset case fall inside
    // 2026.
    const std::int64_t july = year_start_utc(2026) + 190 * 86400;
    // The texts cut offsets to whole minutes: 5:45:30 is refused for its 30 seconds yet reads
    // +05:45. INT32_MIN seconds is out of range too, but the quarter-hour reason is the one given.
    const struct {
        ZoneFit got;
        const char* how;
    } cases[] = {
        {fit("<+1415>-14:15"), "left out: standard offset +14:15 lies outside -12 to +14 hours"},
        {fit("<-1215>12:15"), "left out: standard offset -12:15 lies outside -12 to +14 hours"},
        {fit("<+0545>-5:45:30"), "left out: standard offset +05:45 is not a quarter hour"},
        {fit("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"),
         "left out: daylight saving of 30 minutes (+10:30 / +11:00)"},
        {fit("<+01>-1", {{0, false}, {3600, false}, {7200, false}}, {{july, 1}, {july + 86400, 2}}),
         "left out: its clocks take 3 different offsets in 2026"},
        {fit("", {{INT32_MIN, false}}), "left out: standard offset -596523:14 is not a quarter hour"},
        {left_out("no TZif file"), "left out: no TZif file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.status, FitStatus::LeftOut) << c.how;
        EXPECT_EQ(c.got.how, c.how);
    }
}

}  // namespace
}  // namespace chronomap::tzdb
