// Wall seconds, daylight-saving windows and the wall time of a place. Pure
// functions of their arguments: the clock is read by the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap {

// Seconds since 1970-01-01 00:00:00 of some wall clock, as if it showed UTC.
// Inside 1970..2037 every value equals the 32-bit one; outside, it keeps working.
using WallSeconds = std::int64_t;

struct WallFields {
    std::int64_t year;
    int month;  // 0..11
    int day;    // 1..31
    int hour;
    int minute;
    int second;
    int weekday;  // 0 Sunday .. 6 Saturday
};

// Days since 1970-01-01; month is carried into the year first (rounding down),
// then a day outside the month runs on into neighbouring months. Defined for
// every argument: years beyond the calendar's -32767..32767 are held at its ends.
[[nodiscard]] std::int64_t day_number(std::int64_t year, std::int64_t month, std::int64_t day);
// Fields in range for every t; a day beyond the calendar shows its end date
// but keeps its own weekday and time of day.
[[nodiscard]] WallFields wall_fields(WallSeconds t);

// A clock reading in wall seconds; no offset or daylight saving applied.
[[nodiscard]] WallSeconds wall_seconds(const ClockReading& reading);
// Its inverse, to the millisecond: the reading of the moment that lies ms
// milliseconds after 1970-01-01 00:00:00.000 of the wall clock.
[[nodiscard]] ClockReading clock_reading_at(std::int64_t ms);

// Milliseconds from the reading to the start of the computer clock's next
// minute, 1..60000: a reading at :00.000 is a minute's own start. Fields out
// of range are taken at the nearest end, so a leap second ends the minute.
[[nodiscard]] int milliseconds_to_next_minute(const ClockReading& reading);

// The day a rule date names in a year, like year/month/weekday[n] and
// weekday[last]: Second and Third mean what they say, an ordinal below First
// acts as First and one above Last as Last. nullopt when the rule names no day
// (weekday outside 0..6 or month outside 0..11).
[[nodiscard]] std::optional<std::chrono::sys_days> rule_day(const RuleDate& rule, int year);
// The day (month, day) of a fixed date in a year, carried as day_number does.
[[nodiscard]] std::chrono::sys_days fixed_day(const FixedDate& date, int year);

// A year's daylight saving: from 00:00:00 of its start day to 00:00:00 of its
// end day, both included. An end before the start runs over the new year.
struct DaylightWindow {
    WallSeconds start;
    WallSeconds end;

    [[nodiscard]] constexpr bool contains(WallSeconds t) const {
        return end >= start ? (start <= t && t <= end) : (t >= start || t <= end);
    }
};

// The record's window in a year: its fixed dates for methods 4 and above, its
// rule dates below. nullopt when it observes no daylight saving or a rule
// names no day.
[[nodiscard]] std::optional<DaylightWindow> daylight_window(const Location& record, int year);
// Whether t lies in the record's window of the given year.
[[nodiscard]] bool in_daylight_saving(const Location& record, WallSeconds t, int year);

// A record's offset in whole seconds: hours * 3600 truncated toward zero.
// NaN and infinities count as 0; huge offsets are clamped so nothing overflows.
[[nodiscard]] std::int64_t offset_seconds(float gmt_offset);

// One moment of the computer clock, seen at a place.
struct PlaceTime {
    WallSeconds computer;  // the reading itself: the Local zone's wall time
    WallSeconds gmt;       // the same moment at GMT
    WallSeconds place;     // the place's wall time, its daylight saving included
    bool daylight_saving;  // whether place includes the place's daylight hour
};

// The computer clock shows the Local record's zone with its daylight saving.
// Both windows are those of the reading's year, even for a place whose moment
// has run into the next or the previous year.
[[nodiscard]] PlaceTime place_time(const Location& place, const Location& local,
                                   const ClockReading& reading);

}  // namespace chronomap
