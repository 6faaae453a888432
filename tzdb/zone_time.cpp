#include "tzdb/zone_time.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <utility>

#include "posix/data_file.h"
#include "tzdb/computer_zone.h"

namespace chronomap::tzdb {

namespace {

namespace chr = std::chrono;

int utc_year(std::int64_t t) {
    // The rule's dates are worked out in years chrono can hold.
    constexpr std::int64_t kLimit = std::int64_t{9000} * 366 * 86400;
    t = std::clamp(t, -kLimit, kLimit);
    const chr::sys_days day = chr::floor<chr::days>(chr::sys_seconds{chr::seconds{t}});
    return static_cast<int>(chr::year_month_day{day}.year());
}

ZoneOffset rule_offset_at(const PosixTz& rule, std::int64_t utc) {
    if (!rule.has_dst) return {rule.std_offset, false, rule.std_offset};
    // The local year: a change near the new year belongs to the year its local date is in.
    const int year = utc_year(utc + rule.std_offset);
    bool dst = false;
    // The neighbouring years' changes can reach across the new year (a start
    // late on 31 December, an end in the first hours of 1 January).
    for (int y = year - 1; y <= year + 1; ++y) {
        const std::int64_t start = posix_start_utc(rule, y), end = posix_end_utc(rule, y);
        if (start < end) {
            if (start <= utc && utc < end) dst = true;
        } else if (y == year && (utc >= start || utc < end)) {
            dst = true;  // daylight saving over the new year
        }
    }
    return {dst ? rule.dst_offset : rule.std_offset, dst, rule.std_offset};
}

// The offset of the last standard-time type in effect at or before transition i.
std::int32_t standard_before(const ZoneTimes& zone, std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        const TzType& type = zone.types[zone.type_index[i]];
        if (!type.isdst) return type.utoff;
    }
    for (const TzType& type : zone.types)
        if (!type.isdst) return type.utoff;
    return zone.types.empty() ? 0 : zone.types[0].utoff;
}

bool zone_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+' || c == '.';
}

// Where an instant falls in a zone: the transitions at or before it, and
// whether past them the footer's rule (or nothing) holds instead of a type.
struct TablePlace {
    std::size_t count;
    bool past_table;
};

TablePlace place_in(const ZoneTimes& zone, std::int64_t utc) {
    const auto count = static_cast<std::size_t>(
        std::upper_bound(zone.times.begin(), zone.times.end(), utc) - zone.times.begin());
    return {count, zone.types.empty() || (count == zone.times.size() && zone.rule != nullptr)};
}

ZoneOffset offset_at(const ZoneTimes& zone, const TablePlace& at, std::int64_t utc) {
    if (at.past_table) return zone.rule != nullptr ? rule_offset_at(*zone.rule, utc) : ZoneOffset{};
    if (at.count == 0) {
        const TzType& first = zone.types[0];
        return {first.utoff, first.isdst, first.isdst ? standard_before(zone, 0) : first.utoff};
    }
    const TzType& type = zone.types[zone.type_index[at.count - 1]];
    return {type.utoff, type.isdst, type.isdst ? standard_before(zone, at.count) : type.utoff};
}

}  // namespace

ZoneTimes times_of(const TzData& zone) {
    return {zone.times, zone.type_index, zone.types, zone.rule ? &*zone.rule : nullptr};
}

ZoneOffset zone_offset_at(const ZoneTimes& zone, std::int64_t utc) {
    return offset_at(zone, place_in(zone, utc), utc);
}

ZonePeriod zone_period_at(const ZoneTimes& zone, std::int64_t utc) {
    constexpr std::int64_t kEver = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
    const TablePlace at = place_in(zone, utc);
    ZonePeriod period{offset_at(zone, at, utc), kNever, kEver};
    if (!at.past_table) {
        if (at.count > 0) period.from = zone.times[at.count - 1];
        if (at.count < zone.times.size()) period.until = zone.times[at.count];
        return period;
    }
    if (!zone.times.empty()) period.from = zone.times.back();
    if (zone.rule == nullptr || !zone.rule->has_dst) return period;
    // The rule changes only at its starts and ends: the nearest of the years
    // around, checked against the rule at both ends.
    const int year = utc_year(utc + zone.rule->std_offset);
    for (int y = year - 2; y <= year + 2; ++y)
        for (const std::int64_t change : {posix_start_utc(*zone.rule, y), posix_end_utc(*zone.rule, y)}) {
            if (change <= utc) period.from = std::max(period.from, change);
            else period.until = std::min(period.until, change);
        }
    const ZoneOffset first = rule_offset_at(*zone.rule, period.from), last = rule_offset_at(*zone.rule, period.until - 1);
    if (first.utoff != period.offset.utoff || first.isdst != period.offset.isdst ||
        last.utoff != period.offset.utoff || last.isdst != period.offset.isdst) {
        period.from = utc;
        period.until = utc + 1;
    }
    return period;
}

WallSeconds zone_wall_time(const ZoneTimes& zone, std::int64_t utc) {
    return utc + zone_offset_at(zone, utc).utoff;
}

bool is_zone_name(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    std::size_t part = 0;
    while (part <= name.size()) {
        std::size_t end = name.find('/', part);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view piece = name.substr(part, end - part);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (!std::all_of(piece.begin(), piece.end(), zone_name_char)) return false;
        part = end + 1;
    }
    return true;
}

ZoneCache::ZoneCache(std::string folder) : folder_(std::move(folder)) {}

const TzData* ZoneCache::find(std::string_view name) {
    if (const auto it = zones_.find(name); it != zones_.end()) return it->second.get();
    std::unique_ptr<TzData> zone;
    if (is_zone_name(name)) {
        if (const std::optional<std::string> bytes = read_zone_file(folder_ + "/" + std::string(name))) {
            TzifResult parsed = parse_tzif(*bytes);
            if (parsed.data) zone = std::make_unique<TzData>(std::move(*parsed.data));
        }
    }
    return zones_.emplace(std::string(name), std::move(zone)).first->second.get();
}

void ZoneCache::clear() { zones_.clear(); }

std::string system_zoneinfo_folder() {
    const char* dir = std::getenv("TZDIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/usr/share/zoneinfo");
}

std::string zoneinfo_stamp(const std::string& folder) {
    struct stat info {};
    if (::stat((folder + "/tzdata.zi").c_str(), &info) != 0 && ::stat(folder.c_str(), &info) != 0)
        return {};
    return posix::file_stamp(info);
}

}  // namespace chronomap::tzdb
