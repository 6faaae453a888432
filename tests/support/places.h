// The one place builder of the tests: a blank record with a name, an offset
// and, optionally, daylight saving by one of the preset methods, or a Local
// record; and its rule dates to compare.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "zone/location.h"

namespace chronomap::testing_support {

// The name's bytes go in as they are, up to the field's 42: a test may fill
// the field with no NUL, as a file can.
inline Location place(std::string_view name, float offset = 0.0f,
                      std::int16_t method = kMethodNone) {
    Location r = make_blank();
    std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
    r.gmt_offset = offset;
    if (method != kMethodNone) {
        r.observes_dst = 1;
        r.dst_method = method;
        apply_preset(method, r.dst_start, r.dst_end);
    }
    return r;
}

// A Local record (any non-zero is_local marks one; the program writes 1).
inline Location local_place(std::string_view name, float offset, std::int16_t is_local = 1) {
    Location r = place(name, offset);
    r.is_local = is_local;
    return r;
}

// Ordinal, weekday and month of the start, then of the end: one assertion
// compares both rules and prints every field.
inline std::array<int, 6> rule_fields(RuleDate start, RuleDate end) {
    return {start.ordinal, start.weekday, start.month, end.ordinal, end.weekday, end.month};
}
inline std::array<int, 6> rule_fields(const Location& r) {
    return rule_fields(get_rule_date(r.dst_start), get_rule_date(r.dst_end));
}

}  // namespace chronomap::testing_support
