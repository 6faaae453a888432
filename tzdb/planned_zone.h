// A real zone's clock as a planned moment needs it: named as IANA names it,
// and what it shows at a reading of the computer clock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tzdb/tzif.h"
#include "zone/location.h"
#include "zone/moment.h"

namespace chronomap::tzdb {

// The zone of an IANA name ("Asia/Kolkata") under the zoneinfo folder;
// nullopt for a name that is no zone file there, or that leaves the folder.
[[nodiscard]] std::optional<TzData> named_zone(std::string_view name,
                                               const std::string& zoneinfo = "/usr/share/zoneinfo");

// The zone's wall time at the instant a reading stands for under the Local
// record, for readings up to the end of until_year.
[[nodiscard]] ShownAt shown_by_zone(const TzData& zone, const Location& local, int until_year);

}  // namespace chronomap::tzdb
