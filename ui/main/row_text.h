// The texts of a row besides what it draws: its tooltip and what a screen
// reader says for it. Plain C++; UTF-8 out.
#pragma once

#include <string>

#include "zone/clock.h"
#include "zone/location.h"
#include "zone/wall_time.h"

namespace chronomap {

// The place's whole name on a line of its own, then its offset from GMT (its
// daylight saving included) and how far its wall time is from the computer's
// clock, e.g. "Tokyo\nGMT+9.00, 14 hours ahead, tomorrow", at the reading now.
[[nodiscard]] std::string row_tooltip(const Location& place, const Location& local,
                                      const ClockReading& now);
// The same for the place's time already worked out.
[[nodiscard]] std::string row_tooltip(const Location& place, const PlaceTime& time);

// The name and the clock text at the reading now, e.g. "Tokyo, 3:30 AM Tue".
[[nodiscard]] std::string row_accessible_text(const Location& place, const Location& local,
                                              bool use_24_hour, const ClockReading& now);
// The same for the place's wall time already worked out.
[[nodiscard]] std::string row_accessible_text(const Location& place, WallSeconds place_time,
                                              bool use_24_hour);

}  // namespace chronomap
