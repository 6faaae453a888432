#include "zone/location.h"

namespace chronomap {

namespace {

struct Preset {
    RuleDate start;
    RuleDate end;
};

// Indexed by method 0..2: the rules in force today (North America since 2007,
// the European Union and the U.K. since 1996). The European and U.K. rules are
// the same dates. Stored records keep the rule fields they were written with.
constexpr Preset kPresets[3] = {
    {{kOrdinalSecond, 0, 2}, {kOrdinalFirst, 0, 10}},
    {{kOrdinalLast, 0, 2}, {kOrdinalLast, 0, 9}},
    {{kOrdinalLast, 0, 2}, {kOrdinalLast, 0, 9}},
};

}  // namespace

int apply_preset(int method, unsigned char* dst_start, unsigned char* dst_end) {
    if (method < kMethodNorthAmerican || method > kMethodUK) return 1;
    const Preset& p = kPresets[method];
    set_rule_date(dst_start, p.start);
    set_rule_date(dst_end, p.end);
    return 0;
}

Location make_default_local() {
    Location r{};
    std::memcpy(r.name, "Local", 6);
    r.is_local = 1;
    r.gmt_offset = -5.0f;
    r.observes_dst = 1;
    r.dst_method = kMethodNorthAmerican;
    apply_preset(kMethodNorthAmerican, r.dst_start, r.dst_end);
    return r;
}

Location make_blank() {
    Location r{};
    r.is_local = 0;
    r.dst_method = kMethodNone;
    set_rule_date(r.dst_start, {-1, -1, -1});
    set_rule_date(r.dst_end, {-1, -1, -1});
    return r;
}

}  // namespace chronomap
