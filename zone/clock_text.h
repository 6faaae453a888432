// The clock text of a place and the zone status text, at a reading of the
// computer clock the caller takes once, so all the texts of a minute agree.
#pragma once

#include <cstddef>

#include "zone/location.h"
#include "zone/wall_time.h"

namespace chronomap {

constexpr std::size_t kClockTextSize = 15;   // longest clock text + NUL
constexpr std::size_t kStatusTextSize = 47;  // longest status text for -12..+12 + NUL
// The buffer both shown lines are made in, by the window and by chronomap-list
// alike, so an odd offset's long status text is cut at the same place.
constexpr std::size_t kLineTextSize = 50;

// " 7:30 PM  Mon" / "19:30 Hrs  Mon". Writes at most size bytes (NUL included)
// and returns the place's current wall seconds, daylight saving included.
WallSeconds clock_text(const Location& location, const Location& local, bool use_24_hour,
                       const ClockReading& reading, char* buffer, std::size_t size);

// The clock text of a place's wall time already worked out (place_time's place).
void format_clock_text(WallSeconds place, bool use_24_hour, char* buffer, std::size_t size);

// The local clock line: the Local record's clock text against itself.
void local_clock_text(const Location& local, bool use_24_hour, const ClockReading& reading,
                      char* buffer, std::size_t size);

// "Local TimeZone: GMT-5.00 Hrs" plus "+Daylight Savings" while DST is on,
// with the offset the clocks use (an offset they count as 0 shows as 0.00).
// Bounded to size for any offset.
void zone_status_text(const Location& local, const ClockReading& reading, char* buffer,
                      std::size_t size);

}  // namespace chronomap
