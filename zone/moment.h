// A moment the user plans: a wall time in some place taken to a reading of
// the computer clock, and how that wall time sits in the working day.
#pragma once

#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zone/clock.h"
#include "zone/location.h"
#include "zone/wall_time.h"

namespace chronomap {

// How a wall time became one moment. A time the place skips (its clock jumps
// over it) is taken at the later of its two readings, a time it shows twice
// at the first.
enum class WallTimeFit { exact, skipped, repeated };

struct PlannedMoment {
    WallSeconds reading;  // the computer clock's reading, as ClockReading gives it
    WallTimeFit fit;
};

// What a place's clock shows at a reading of the computer clock.
using ShownAt = std::function<WallSeconds(WallSeconds reading)>;

// The reading at which shown gives wall. shown may differ from the reading by
// any amount up to a day and change it by steps of at least 15 minutes.
[[nodiscard]] PlannedMoment reading_showing(WallSeconds wall, const ShownAt& shown);

// A listed place by the record arithmetic the window uses.
[[nodiscard]] ShownAt shown_by_record(const Location& place, const Location& local);

// A day as people name it, read in the place's own calendar.
struct PlanDay {
    enum class Kind { today, tomorrow, weekday, date };
    Kind kind = Kind::today;
    int weekday = 0;  // 0 Sunday..6: the next such day, today when it is one
    int year = 0, month = 0, day = 1;  // month 0..11
};

// "YYYY-MM-DD" naming a real day, "today", "tomorrow", or a weekday in full
// or by its first three letters, in any case; nullopt for anything else.
[[nodiscard]] std::optional<PlanDay> parse_plan_day(std::string_view text);

struct TimeOfDay {
    int hour;
    int minute;
};
// "H:MM" or "HH:MM", 00:00 to 23:59.
[[nodiscard]] std::optional<TimeOfDay> parse_time_of_day(std::string_view text);

// 00:00 of the day named, given the place's wall time now.
[[nodiscard]] WallSeconds day_start(const PlanDay& day, WallSeconds place_now);

// The working day's three parts, by a wall time's hour: working 08:00-18:00,
// its fringes the hour before and the four after, night the rest.
enum class DayPart { working, fringe, night };

[[nodiscard]] DayPart day_part(WallSeconds wall);

// What a screen reader says: "working hours", "early morning", "evening", "night".
[[nodiscard]] const char* day_part_words(WallSeconds wall);

// An offset from UTC as ISO 8601 writes it: "+09:30", "-03:00", and
// "+05:33:17" when seconds are left over.
[[nodiscard]] std::string utc_offset_text(std::int64_t seconds);

}  // namespace chronomap
