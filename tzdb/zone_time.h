// The exact time of a named zone: its own transitions, then its POSIX rule.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tzdb/tzif.h"
#include "zone/wall_time.h"

namespace chronomap::tzdb {

struct ZoneOffset {
    std::int32_t utoff = 0;     // seconds east of UTC, daylight saving included
    bool isdst = false;
    std::int32_t standard = 0;  // the standard offset in effect, for the zone status line
};

// A zone's transitions, types and rule as TzData holds them, held elsewhere:
// by a TzData, or in a mapped file.
struct ZoneTimes {
    std::span<const std::int64_t> times;
    std::span<const std::uint8_t> type_index;  // each names one of types
    std::span<const TzType> types;
    const PosixTz* rule = nullptr;  // none: the last type holds past the table
};

[[nodiscard]] ZoneTimes times_of(const TzData& zone);

// The zone at a UTC instant: the type of the last transition at or before it;
// before the first, the first type; past the last, the footer's rule when the
// file has one.
[[nodiscard]] ZoneOffset zone_offset_at(const ZoneTimes& zone, std::int64_t utc);
[[nodiscard]] inline ZoneOffset zone_offset_at(const TzData& zone, std::int64_t utc) {
    return zone_offset_at(times_of(zone), utc);
}

// The zone's offset at a UTC instant, and the instants it holds between:
// from (at or before the instant) until (after it), the changes of its table
// or, past the table, of its rule.
struct ZonePeriod {
    ZoneOffset offset;
    std::int64_t from = 0, until = 0;

    [[nodiscard]] bool holds_at(std::int64_t utc) const { return from <= utc && utc < until; }
};
[[nodiscard]] ZonePeriod zone_period_at(const ZoneTimes& zone, std::int64_t utc);

// The zone's wall clock at a UTC instant.
[[nodiscard]] WallSeconds zone_wall_time(const ZoneTimes& zone, std::int64_t utc);
[[nodiscard]] inline WallSeconds zone_wall_time(const TzData& zone, std::int64_t utc) {
    return zone_wall_time(times_of(zone), utc);
}

// A name that can only reach a file under the folder: relative, no "." or ".."
// parts, no empty parts, only the characters zone names use.
[[nodiscard]] bool is_zone_name(std::string_view name);

// Zones read by name from a zoneinfo folder on first use and kept; a name
// that gave no zone is remembered too, so it is not read again.
class ZoneCache {
public:
    explicit ZoneCache(std::string folder);

    // nullptr when the folder holds no readable zone of that name.
    [[nodiscard]] const TzData* find(std::string_view name);
    // Forget every zone: the next find reads the folder again.
    void clear();
    [[nodiscard]] const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::map<std::string, std::unique_ptr<TzData>, std::less<>> zones_;
};

// TZDIR when it is set, as the C library reads it, else /usr/share/zoneinfo.
[[nodiscard]] std::string system_zoneinfo_folder();

// What changes when a new tzdata is installed in the folder: the identity and
// modification time of its tzdata.zi (else of the folder itself). Empty when
// neither can be read.
[[nodiscard]] std::string zoneinfo_stamp(const std::string& folder);

}  // namespace chronomap::tzdb
