// A place for tests: a blank record with a name, an offset and, optionally,
// daylight saving by one of the preset methods; and its rule dates to compare.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "zone/location.h"

namespace chronomap::testing_support {

inline Location place(const char* name, float offset, std::int16_t method = kMethodNone) {
    Location r = make_blank();
    std::strncpy(r.name, name, kNameMaxChars);
    r.gmt_offset = offset;
    if (method != kMethodNone) {
        r.observes_dst = 1;
        r.dst_method = method;
        apply_preset(method, r.dst_start, r.dst_end);
    }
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
