// A place for tests: a blank record with a name, an offset and, optionally,
// daylight saving by one of the preset methods.
#pragma once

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

}  // namespace chronomap::testing_support
