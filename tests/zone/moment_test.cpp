#include <gtest/gtest.h>

#include <string>

#include "tests/support/places.h"
#include "zone/moment.h"
#include "zone/wall_time.h"

namespace chronomap {
namespace {

using testing_support::local_place;
using testing_support::place;

WallSeconds at(int year, int month, int day, int hour, int minute) {
    return wall_seconds(ClockReading{year, month - 1, day, hour, minute, 0});
}

std::string shown(WallSeconds t) {
    const WallFields f = wall_fields(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(f.year),
                  f.month + 1, f.day, f.hour, f.minute);
    return text;
}

const char* fit_name(WallTimeFit fit) {
    switch (fit) {
        case WallTimeFit::exact: return "exact";
        case WallTimeFit::skipped: return "skipped";
        case WallTimeFit::repeated: return "repeated";
    }
    return "?";
}

Location european_local() {
    Location r = place("Local", 1.0f, kMethodEuropean);
    r.is_local = 1;
    return r;
}

TEST(PlannedMoment, AWallTimeInAPlaceBecomesTheReadingThatShowsIt) {
    const Location utc = local_place("Local", 0.0f);
    Location new_york = place("Local", -5.0f, kMethodNorthAmerican);
    new_york.is_local = 1;
    const Location berlin = place("Berlin", 1.0f, kMethodEuropean);
    const Location kiritimati = place("Kiritimati", 14.0f);
    const struct {
        const char* what;
        Location place, local;
        WallSeconds wall;
        const char* reading;
        WallTimeFit fit;
        const char* then_shown;  // what the place shows at that reading
    } cases[] = {
        {"summer", berlin, utc, at(2026, 7, 10, 9, 0), "2026-07-10 07:00", WallTimeFit::exact,
         "2026-07-10 09:00"},
        {"winter", berlin, utc, at(2026, 12, 28, 18, 0), "2026-12-28 17:00", WallTimeFit::exact,
         "2026-12-28 18:00"},
        // The place's clock jumps from 23:59 to 01:00: the later reading.
        {"skipped", berlin, utc, at(2026, 3, 29, 0, 30), "2026-03-28 23:30", WallTimeFit::skipped,
         "2026-03-29 01:30"},
        {"repeated", berlin, utc, at(2026, 10, 25, 0, 30), "2026-10-24 22:30",
         WallTimeFit::repeated, "2026-10-25 00:30"},
        {"the local zone's change", berlin, new_york, at(2026, 3, 8, 12, 0), "2026-03-08 07:00",
         WallTimeFit::exact, "2026-03-08 12:00"},
        {"east of the date line", kiritimati, new_york, at(2026, 12, 28, 9, 0), "2026-12-27 14:00",
         WallTimeFit::exact, "2026-12-28 09:00"},
        // The local clock line by the record arithmetic skips 00:00-01:00 of
        // its start day and shows the hour before it twice; its end is plain.
        {"local skipped", european_local(), european_local(), at(2026, 3, 29, 0, 30),
         "2026-03-29 01:30", WallTimeFit::skipped, "2026-03-29 01:30"},
        {"local repeated", european_local(), european_local(), at(2026, 3, 28, 23, 30),
         "2026-03-28 23:30", WallTimeFit::repeated, "2026-03-28 23:30"},
        {"local end", european_local(), european_local(), at(2026, 10, 25, 0, 30),
         "2026-10-25 00:30", WallTimeFit::exact, "2026-10-25 00:30"},
    };
    for (const auto& c : cases) {
        const ShownAt shows = shown_by_record(c.place, c.local);
        const PlannedMoment moment = reading_showing(c.wall, shows);
        EXPECT_EQ(shown(moment.reading), c.reading) << c.what;
        EXPECT_STREQ(fit_name(moment.fit), fit_name(c.fit)) << c.what;
        EXPECT_EQ(shown(shows(moment.reading)), c.then_shown) << c.what;
    }
}

TEST(PlannedMoment, TheDayIsReadInThePlacesOwnCalendar) {
    // Monday 28 December 2026, 15:00 at the place.
    const WallSeconds now = at(2026, 12, 28, 15, 0);
    const auto weekday = [](int d) { return PlanDay{PlanDay::Kind::weekday, d}; };
    const struct {
        PlanDay day;
        const char* start;
    } cases[] = {
        {PlanDay{}, "2026-12-28 00:00"},
        {PlanDay{PlanDay::Kind::tomorrow}, "2026-12-29 00:00"},
        {weekday(1), "2026-12-28 00:00"},  // today is a Monday
        {weekday(5), "2027-01-01 00:00"},
        {weekday(0), "2027-01-03 00:00"},
        {PlanDay{PlanDay::Kind::date, 0, 2027, 1, 15}, "2027-02-15 00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(day_start(c.day, now)), c.start) << c.start;
    EXPECT_EQ(shown(day_start(PlanDay{}, at(1969, 12, 31, 23, 59))), "1969-12-31 00:00");
}

TEST(DayPart, WorkingHoursTheirFringesAndNightAtTheirBounds) {
    const struct {
        int hour, minute;
        DayPart part;
        const char* words;
    } cases[] = {
        {0, 0, DayPart::night, "night"},           {6, 59, DayPart::night, "night"},
        {7, 0, DayPart::fringe, "early morning"},  {7, 59, DayPart::fringe, "early morning"},
        {8, 0, DayPart::working, "working hours"}, {17, 59, DayPart::working, "working hours"},
        {18, 0, DayPart::fringe, "evening"},       {21, 59, DayPart::fringe, "evening"},
        {22, 0, DayPart::night, "night"},          {23, 59, DayPart::night, "night"},
    };
    for (const auto& c : cases) {
        const WallSeconds t = at(2026, 12, 28, c.hour, c.minute);
        EXPECT_EQ(day_part(t), c.part) << c.hour << ":" << c.minute;
        EXPECT_STREQ(day_part_words(t), c.words) << c.hour << ":" << c.minute;
    }
}

}  // namespace
}  // namespace chronomap
