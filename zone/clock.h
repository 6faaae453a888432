// The computer's clock: one reading of its local date and time.
#pragma once

namespace chronomap {

// The computer's local date and time, to the millisecond.
struct ClockReading {
    int year;    // full calendar year
    int month;   // 0..11
    int day;     // 1..31
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59 (a leap second 60 is taken as it comes)
    int millisecond = 0;  // 0..999: when the next minute begins
};

// The one place the computer clock is read: by default the C library's local
// date and time. Read it once per text and pass the reading down, so every
// part of the text describes the same second.
[[nodiscard]] ClockReading read_clock();

}  // namespace chronomap
