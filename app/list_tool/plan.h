// Where --in points and which reading --at names there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/list_tool/options.h"
#include "list/location_list.h"
#include "zone/clock.h"
#include "zone/location.h"
#include "zone/moment.h"

namespace chronomap::list_tool {

struct PlanPlace {
    std::string name;  // as UTF-8, for messages
    ShownAt shown;
};

// A listed place whose name begins with the text as the window's type-ahead
// box finds it, else a gazetteer place of that name (the one the Location
// dialog would list first), else a zone of that IANA name under zoneinfo;
// nullopt when none. Zones are read for readings up to the end of until_year.
[[nodiscard]] std::optional<PlanPlace> find_place(std::string_view text, const LocationList& list,
                                                  const Location& local, int until_year,
                                                  const std::string& zoneinfo);

// The computer clock itself, for --at without --in.
[[nodiscard]] PlanPlace computer_clock();

struct Plan {
    ClockReading reading;
    WallTimeFit fit;
    WallSeconds wall;  // what was asked for, in the place
};

// The reading at which the place shows the moment; its day is read in the
// place's calendar at now.
[[nodiscard]] Plan plan_moment(const MomentText& moment, const PlanPlace& place,
                               const ClockReading& now);

// For stderr when the time was not there once: "02:30 on Sun 29 Mar 2026 is
// skipped in Berlin; taken as 03:30". Empty for an exact fit.
[[nodiscard]] std::string fit_note(const Plan& plan, const PlanPlace& place);

}  // namespace chronomap::list_tool
