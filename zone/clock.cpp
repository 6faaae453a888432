#include "zone/clock.h"

#include <ctime>

#include "zone/clock_testing.h"

namespace chronomap {

namespace {

ClockReading fixed_reading{};

ClockReading fixed_clock() { return fixed_reading; }

ClockSource clock_source = &system_clock_reading;

}  // namespace

ClockReading system_clock_reading() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    if (localtime_r(&now, &fields) == nullptr) return ClockReading{1970, 0, 1, 0, 0, 0};
    return ClockReading{fields.tm_year + 1900, fields.tm_mon, fields.tm_mday,
                        fields.tm_hour,        fields.tm_min, fields.tm_sec};
}

ClockReading read_clock() { return clock_source(); }

void set_clock_source(ClockSource source) {
    clock_source = source != nullptr ? source : &system_clock_reading;
}

void set_fixed_clock(const ClockReading& reading) {
    fixed_reading = reading;
    clock_source = &fixed_clock;
}

}  // namespace chronomap
