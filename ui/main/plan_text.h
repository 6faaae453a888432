// The texts of a planned moment: the caption that says the times are not now,
// and the lines an invitation takes. Plain C++; UTF-8 out.
#pragma once

#include <string>

#include "list/location_list.h"
#include "zone/clock.h"
#include "zone/location.h"
#include "zone/moment.h"
#include "zone/wall_time.h"

namespace chronomap {

// "Mon 28 Dec 18:00", or "Mon 28 Dec 6:00 PM" on a 12-hour clock.
[[nodiscard]] std::string day_and_time(WallSeconds wall, bool use_24_hour);

// What the user asked for, to say how a time not there once was taken.
struct PlanAsked {
    WallSeconds wall;
    std::string place;  // UTF-8
    WallTimeFit fit;
    WallSeconds shown;  // what the place shows at the moment taken
};

// "Chronomap - planning Mon 28 Dec 18:00" with the local clock's wall time,
// and when the time asked for was skipped or repeated there, how it was taken:
// "(02:30 is skipped in Berlin: 03:30 there)".
[[nodiscard]] std::string plan_caption(WallSeconds local_wall, bool use_24_hour,
                                       const PlanAsked& asked);

// One line per place, the local zone first, then the list in order:
// "Mon 28 Dec 18:00 Berlin (UTC+01:00)", always on a 24-hour clock.
[[nodiscard]] std::string plan_clipboard_text(const LocationList& list, const Location& local,
                                              const ClockReading& reading);

}  // namespace chronomap
