// A place's zone as a record the clocks can show, fitted for the year of a
// reading of the computer clock.
#pragma once

#include <optional>
#include <string_view>

#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap::places {

struct ZoneNow {
    Location record;   // name not filled
    double hours_now;  // the offset from GMT at the reading, daylight saving included
};

// Reads the zone from the system's zoneinfo ($TZDIR, else /usr/share/zoneinfo)
// and fits it; nullopt when the zone cannot be read or no record can hold it.
// Fits are kept per zone and year.
[[nodiscard]] std::optional<ZoneNow> fit_zone(std::string_view zone, const ClockReading& reading);

// "GMT", "GMT+1", "GMT-3:30".
[[nodiscard]] std::string gmt_text(double hours);

}  // namespace chronomap::places
