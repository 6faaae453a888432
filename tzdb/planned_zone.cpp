#include "tzdb/planned_zone.h"

#include "tzdb/computer_zone.h"
#include "zone/wall_time.h"

namespace chronomap::tzdb {

std::optional<TzData> named_zone(std::string_view name, const std::string& zoneinfo) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    for (std::size_t from = 0; from <= name.size();) {
        const std::size_t slash = std::min(name.find('/', from), name.size());
        const std::string_view part = name.substr(from, slash - from);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        from = slash + 1;
    }
    const std::optional<std::string> bytes = read_zone_file(zoneinfo + "/" + std::string(name));
    if (!bytes) return std::nullopt;
    TzifResult parsed = parse_tzif(*bytes);
    if (!parsed) return std::nullopt;
    return std::move(*parsed.data);
}

ShownAt shown_by_zone(const TzData& zone, const Location& local, int until_year) {
    return [history = offset_history(zone, year_start_utc(until_year + 1)),
            local](WallSeconds reading) {
        const ClockReading r = clock_reading_at(reading * 1000);
        const WallSeconds instant = place_time(local, local, r).gmt;
        return instant + history.offset_at(instant);
    };
}

}  // namespace chronomap::tzdb
