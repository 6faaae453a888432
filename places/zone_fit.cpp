#include "places/zone_fit.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "tzdb/computer_zone.h"
#include "tzdb/fit.h"
#include "tzdb/tzif.h"
#include "zone/wall_time.h"

namespace chronomap::places {
namespace {

// A zone name from the gazetteer names a file under zoneinfo, nothing else.
bool plain_zone_name(std::string_view zone) {
    if (zone.empty() || zone.front() == '/' || zone.find("..") != std::string_view::npos) return false;
    for (const char c : zone) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

std::optional<Location> fitted(std::string_view zone, int year) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::optional<Location>> cache;
    const std::lock_guard lock(mutex);
    const auto key = std::pair(std::string(zone), year);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::optional<Location> record;
    if (plain_zone_name(zone)) {
        const tzdb::ZoneSources sources = tzdb::ZoneSources::from_environment();
        const std::string dir = sources.tzdir.empty() ? sources.zoneinfo : sources.tzdir;
        if (const auto bytes = tzdb::read_zone_file(dir + "/" + key.first)) {
            if (const tzdb::TzifResult tz = tzdb::parse_tzif(*bytes)) {
                const tzdb::ZoneFit fit = tzdb::fit_record(*tz.data, year);
                if (fit.status != tzdb::FitStatus::LeftOut) record = fit.record;
            }
        }
    }
    cache.emplace(key, record);
    return record;
}

}  // namespace

std::optional<ZoneNow> fit_zone(std::string_view zone, const ClockReading& reading) {
    const std::optional<Location> record = fitted(zone, reading.year);
    if (!record) return std::nullopt;
    // The place's standard time at the true instant of the reading.
    const WallSeconds gmt = wall_seconds(reading) - tzdb::computer_offset_at(reading);
    const WallSeconds standard = gmt + offset_seconds(record->gmt_offset);
    const bool dst = record->observes_dst != 0 && in_daylight_saving(*record, standard, reading.year);
    return ZoneNow{*record, static_cast<double>(record->gmt_offset) + (dst ? 1.0 : 0.0)};
}

std::string gmt_text(double hours) {
    const long minutes = std::lround(hours * 60.0);
    if (minutes == 0) return "GMT";
    const long a = std::labs(minutes);
    std::string out = minutes < 0 ? "GMT-" : "GMT+";
    out += std::to_string(a / 60);
    if (a % 60) out += (a % 60 < 10 ? ":0" : ":") + std::to_string(a % 60);
    return out;
}

}  // namespace chronomap::places
