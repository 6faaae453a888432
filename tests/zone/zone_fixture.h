// Clock readings, wall seconds and small record builders for the zone tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/support/places.h"
#include "zone/clock.h"
#include "zone/location.h"
#include "zone/wall_time.h"

namespace chronomap::testing {

inline ClockReading at(int year, int month, int day, int hour = 0, int minute = 0,
                       int second = 0, int millisecond = 0) {
    return ClockReading{year, month, day, hour, minute, second, millisecond};
}

// Wall seconds of a calendar moment (month 0..11).
inline WallSeconds wall(int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0) {
    return day_number(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

inline Location place(float offset) { return testing_support::place("Place", offset); }

inline Location place_with_rule(float offset, RuleDate start, RuleDate end,
                                std::int16_t method = kMethodOther) {
    Location r = place(offset);
    r.observes_dst = 1;
    r.dst_method = method;
    set_rule_date(r.dst_start, start);
    set_rule_date(r.dst_end, end);
    return r;
}

inline Location place_with_preset(float offset, std::int16_t method) {
    return testing_support::place("Place", offset, method);
}

inline Location place_with_fixed_dates(float offset, FixedDate start, FixedDate end,
                                       std::int16_t method = kMethodFixed) {
    Location r = place(offset);
    r.observes_dst = 1;
    r.dst_method = method;
    set_fixed_date(r.dst_start, start);
    set_fixed_date(r.dst_end, end);
    return r;
}

}  // namespace chronomap::testing
