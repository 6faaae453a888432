// The computer's clock: one reading of its local date and time.
#pragma once

#include <cstdint>
#include <limits>

namespace chronomap {

// A reading whose offset from UTC is not known (a fixed or computed one).
inline constexpr std::int32_t kOffsetUnknown = std::numeric_limits<std::int32_t>::min();

// The computer's local date and time, to the millisecond.
struct ClockReading {
    int year;    // full calendar year
    int month;   // 0..11
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59 (a leap second 60 is taken as it comes)
    int millisecond = 0;  // 0..999: when the next minute begins
    // The C library's offset from UTC at the reading, so the instant it shows
    // is known even in the repeated hour of a change; kOffsetUnknown otherwise.
    std::int32_t utc_offset = kOffsetUnknown;
};

// The one place the computer clock is read: by default the C library's local
// date and time. Read it once per text and pass the reading down, so every
// part of the text describes the same second.
[[nodiscard]] ClockReading read_clock();

// Points the C library's local time at a zone: tz is what TZ becomes (null
// unsets it, so /etc/localtime is read), then tzset() re-reads it. The next
// reading follows the zone.
void set_clock_zone(const char* tz);

}  // namespace chronomap
