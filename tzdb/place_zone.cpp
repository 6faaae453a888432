#include "tzdb/place_zone.h"

#include <algorithm>
#include <cstring>

#include "text/numtext.h"
#include "tzdb/computer_zone.h"
#include "tzdb/fit.h"
#include "zone/clock_text.h"

namespace chronomap::tzdb {

namespace {

bool observes(const Location& r) { return r.observes_dst != 0; }

// The C library's offsets at noon of the day.
ClockReading noon(int year, int month) { return ClockReading{year, month, 1, 12, 0, 0}; }

}  // namespace

bool same_zone_fields(const Location& a, const Location& b) {
    if (offset_seconds(a.gmt_offset) != offset_seconds(b.gmt_offset)) return false;
    if (observes(a) != observes(b)) return false;
    if (!observes(a)) return true;
    if (a.dst_method != b.dst_method) return false;
    if (a.dst_method >= kMethodFixed) {
        const FixedDate as = get_fixed_date(a.dst_start), bs = get_fixed_date(b.dst_start);
        const FixedDate ae = get_fixed_date(a.dst_end), be = get_fixed_date(b.dst_end);
        return as.month == bs.month && as.day == bs.day && ae.month == be.month && ae.day == be.day;
    }
    return get_rule_date(a.dst_start) == get_rule_date(b.dst_start) &&
           get_rule_date(a.dst_end) == get_rule_date(b.dst_end);
}

const std::optional<Location>& PlaceZones::fit(const std::string& zone, const TzData& data, int year) {
    const auto key = std::make_pair(zone, year);
    if (const auto it = fits_.find(key); it != fits_.end()) return it->second;
    const ZoneFit fitted = fit_record(data, year);
    std::optional<Location> record;
    if (fitted.status != FitStatus::LeftOut) record = fitted.record;
    return fits_.emplace(key, record).first->second;
}

Standing PlaceZones::classify(const Location& record, int year) {
    if (index_ == nullptr) return {};
    const std::string_view zone_name = index_->zone_of(std::string_view(record.name, name_length(record)));
    if (zone_name.empty()) return {};
    const std::string zone(zone_name);
    const TzData* data = zones_.find(zone);
    if (data == nullptr) return {};
    // The fit's 28 years must stay inside the calendar.
    const int current = std::clamp(year, 1900 + kFitYearsBack, 9000);
    for (int y = current; y >= current - kFitYearsBack; --y) {
        const std::optional<Location>& fitted = fit(zone, *data, y);
        if (fitted && same_zone_fields(record, *fitted)) return {zone, data, y != current};
    }
    return {};
}

void PlaceZones::forget() {
    fits_.clear();
    zones_.clear();
}

bool local_follows_computer(const Location& local, const ClockReading& reading) {
    for (const int month : {0, 6}) {
        const ClockReading then = noon(reading.year, month);
        if (local_record_offset_at(local, then) != computer_offset_at(then)) return false;
    }
    return true;
}

ShownClocks::ShownClocks(const Location& local, const Standing& local_standing,
                         const ClockReading& reading, bool local_follows)
    : local_(local), local_standing_(local_standing), reading_(reading) {
    instant_ = local_follows ? wall_seconds(reading) - computer_offset_at(reading)
                             : place_time(local, local, reading).gmt;
}

PlaceTime ShownClocks::time_of(const Location& place, const Standing& standing) const {
    if (!standing.stands()) return place_time(place, local_, reading_);
    const ZoneOffset offset = zone_offset_at(*standing.data, instant_);
    PlaceTime time{};
    time.computer = wall_seconds(reading_);
    time.gmt = instant_;
    time.place = instant_ + offset.utoff;
    time.daylight_saving = offset.isdst;
    return time;
}

void ShownClocks::local_clock_text(bool use_24_hour, char* buffer, std::size_t size) const {
    format_clock_text(wall_seconds(reading_), use_24_hour, buffer, size);
}

void ShownClocks::zone_status_text(bool use_24_hour, char* buffer, std::size_t size) const {
    if (!local_standing_.stands()) {
        chronomap::zone_status_text(local_, use_24_hour, reading_, buffer, size);
        return;
    }
    const ZoneOffset offset = zone_offset_at(*local_standing_.data, instant_);
    format_c(buffer, size, "Local TimeZone: GMT%+4.2f Hrs%s", offset.standard / 3600.0,
             offset.isdst ? "+Daylight Savings" : "");
}

std::string standing_text(const Standing& standing) {
    if (!standing.stands()) return "your own rule";
    std::string text = "kept in step with " + standing.zone;
    if (standing.rules_changed)
        text += "; its rules have changed since this place was copied: choosing it again in Change takes the current ones";
    return text;
}

}  // namespace chronomap::tzdb
