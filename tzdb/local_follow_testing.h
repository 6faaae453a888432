// The computer zone's seam: window tests that fix the clock and the Local
// record put in a zone of their own, so that nothing follows this computer's.
// The program itself never includes this.
#pragma once

#include <functional>

#include "tzdb/local_follow.h"

namespace chronomap::tzdb {

using ComputerZoneSource = std::function<ComputerZoneNow()>;

// An empty source gives the guard's zone again.
void set_computer_zone_source(ComputerZoneSource source);

// A zone that is never followed nor asked about.
[[nodiscard]] ComputerZoneNow fixed_by_test();

}  // namespace chronomap::tzdb
