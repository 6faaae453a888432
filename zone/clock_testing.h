// The clock seam: tests and benchmarks replace the computer clock with a
// reading of their own. The program itself never includes this.
#pragma once

#include "zone/clock.h"

namespace chronomap {

using ClockSource = ClockReading (*)();

void set_clock_source(ClockSource source);          // nullptr: the computer clock again
void set_fixed_clock(const ClockReading& reading);  // every read returns this
// A clock that starts at the reading and runs on at the real pace.
void set_running_clock(const ClockReading& start);
[[nodiscard]] ClockReading system_clock_reading();  // the default source itself

}  // namespace chronomap
