// A zone file from arbitrary bytes, read as the computer's zone is read. The
// reader keeps its promises (types for every transition, times in order), the
// offset history is one chain of real changes, and fitting it for a record,
// in the dialog's range or in any, names only what a record can hold.
#include <cmath>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tzdb/computer_zone.h"
#include "tzdb/fit.h"
#include "tzdb/tzif.h"

namespace {

using namespace chronomap;
using namespace chronomap::fuzzing;
using namespace chronomap::tzdb;

void check_history(const TzData& zone) {
    const OffsetHistory history = offset_history(zone, year_start_utc(2060));
    std::int32_t current = history.initial;
    for (std::size_t k = 0; k < history.changes.size(); ++k) {
        const OffsetChange& change = history.changes[k];
        FUZZ_CHECK(change.before == current && change.after != current);
        FUZZ_CHECK(k == 0 || history.changes[k - 1].at <= change.at);
        FUZZ_CHECK(history.offset_at(change.at) == change.after ||
                   (k + 1 < history.changes.size() && history.changes[k + 1].at == change.at));
        current = change.after;
    }
}

void check_fit(const TzData& zone, OffsetRange range) {
    const ZoneFit fit = fit_record(zone, 2026, range);
    if (fit.status == FitStatus::LeftOut) {
        FUZZ_CHECK(fit.how.rfind("left out: ", 0) == 0);
        return;
    }
    const float hours = fit.record.gmt_offset;
    FUZZ_CHECK(std::isfinite(hours) && std::fmod(hours * 4.0f, 1.0f) == 0.0f);
    if (range == OffsetRange::DialogRange) FUZZ_CHECK(hours >= -12.0f && hours <= 14.0f);
    FUZZ_CHECK(fit.record.observes_dst == 0 || fit.record.observes_dst == 1);
    if (fit.record.observes_dst != 0) {
        FUZZ_CHECK(fit.record.dst_method >= kMethodNorthAmerican && fit.record.dst_method <= kMethodOther);
        for (const unsigned char* block : {fit.record.dst_start, fit.record.dst_end}) {
            const RuleDate rule = get_rule_date(block);
            FUZZ_CHECK(rule.ordinal >= kOrdinalFirst && rule.ordinal <= kOrdinalLast);
            FUZZ_CHECK(rule.weekday >= 0 && rule.weekday <= 6 && rule.month >= 0 && rule.month <= 11);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = as_text(data, size);
    const TzifResult parsed = parse_tzif(bytes);

    // The same bytes at a path TZ names are read as that file's zone.
    const std::string path = scratch_file("zone");
    write_file(path, bytes);
    ZoneSources sources;
    sources.tz = path;
    const ComputerZone zone = computer_zone(sources);
    FUZZ_CHECK(!zone.data.types.empty());
    // A damaged zone is read as UTC and said to be unreadable, never followed.
    if (parsed && zone_damage(*parsed.data).empty())
        FUZZ_CHECK(zone.from == path && zone.data.times == parsed.data->times);
    else FUZZ_CHECK(zone.from != path && !zone.unreadable.empty());
    if (!parsed) {
        FUZZ_CHECK(!parsed.message.empty());
        // Short inputs are also tried as a TZ rule.
        if (size < 64)
            if (const std::optional<PosixTz> rule = parse_posix_tz(bytes)) {
                TzData rule_zone;
                rule_zone.types.push_back({rule->std_offset, false});
                rule_zone.rule = rule;
                check_history(rule_zone);
                check_fit(rule_zone, OffsetRange::Any);
            }
        return 0;
    }

    const TzData& tz = *parsed.data;
    FUZZ_CHECK(!tz.types.empty() && tz.type_index.size() == tz.times.size());
    for (std::size_t k = 0; k < tz.times.size(); ++k) {
        FUZZ_CHECK(tz.type_index[k] < tz.types.size());
        FUZZ_CHECK(k == 0 || tz.times[k - 1] < tz.times[k]);
    }
    FUZZ_CHECK(tz.footer.empty() == !tz.rule.has_value());
    check_history(tz);
    check_fit(tz, OffsetRange::DialogRange);
    check_fit(tz, OffsetRange::Any);
    return 0;
}
