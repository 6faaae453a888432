// Wall seconds, the computer clock and daylight-saving windows.
#pragma once

#include <cstdint>
#include <optional>

#include "zone/location.h"

namespace chronomap {

// Seconds since 1970-01-01 00:00:00 of some wall clock, as if it showed UTC.
// Inside 1970..2037 every value equals the 32-bit one; outside, it keeps working.
using WallSeconds = std::int64_t;

// One reading of the computer's local date and time, to the second.
struct ClockReading {
    int year;    // full calendar year
    int month;   // 0..11
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59 (a leap second 60 is taken as it comes)
};

// The one place the computer clock is read. By default the C library's local
// date and time; tests and benchmarks install a fixed reading.
using ClockSource = ClockReading (*)();
ClockReading read_clock();
void set_clock_source(ClockSource source);  // nullptr: the computer clock again
void set_fixed_clock(const ClockReading& reading);  // every read returns this
ClockReading system_clock_reading();         // the default source itself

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
// then a day outside the month runs on into neighbouring months.
std::int64_t day_number(std::int64_t year, std::int64_t month, std::int64_t day);
WallFields wall_fields(WallSeconds t);

// The computer clock's reading in wall seconds; no offset or DST applied.
WallSeconds current_wall_seconds();

// 00:00:00 of the day a rule date names in the clock's current year; nullopt
// when the block names no day (weekday outside 0..6 or month outside 0..11).
std::optional<WallSeconds> rule_date_instant(const unsigned char* block);
// 00:00:00 of the fixed date (month, day) of the current year, carried.
WallSeconds fixed_date_instant(const unsigned char* block);

// 1 when the record observes DST and t lies in this year's window, else 0.
std::int16_t in_daylight_saving(const Location& record, WallSeconds t);

// A record's offset in whole seconds: hours * 3600 truncated toward zero.
// NaN and infinities count as 0; huge offsets are clamped so nothing overflows.
std::int64_t offset_seconds(float gmt_offset);

}  // namespace chronomap
