// What chronomap-list prints: the window's lines as text, or one JSON object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/location_records.h"
#include "zone/clock.h"
#include "zone/location.h"
#include "zone/moment.h"
#include "zone/wall_time.h"

namespace chronomap::tzdb {
class PlaceZones;
class ShownClocks;
}  // namespace chronomap::tzdb

namespace chronomap::list_tool {

// Places that stand for a zone are shown at its exact time, and the local
// clock and zone lines as the window shows them then; without it every place
// takes the record arithmetic.
struct ExactTime {
    tzdb::PlaceZones& zones;
    const tzdb::ShownClocks& clocks;
    int year;  // whose fits a record is checked against, and the ten before
};

// The name as UTF-8 with every control character (U+0000..U+001F, U+007F,
// U+0080..U+009F) as '?', so it stays on its line and sends the terminal no
// escape sequence.
[[nodiscard]] std::string terminal_name(const Location& place);

// The name as a JSON string, quotes included: exact, with control characters
// escaped, so it is safe on a terminal too.
[[nodiscard]] std::string json_name(const Location& place);

// An offset of whole seconds in hours, as JSON gives it: what std::to_chars
// writes for seconds / 3600.0, the shortest text that reads back as it.
[[nodiscard]] std::string json_hours(std::int64_t seconds);

// The local clock line, "name<TAB>clock text" per place in list order, and the
// zone status line, each ending in a newline.
[[nodiscard]] std::string text_report(const LocationRecords& places, const Location& local,
                                      bool use_24_hour, const ClockReading& reading,
                                      const ExactTime* exact = nullptr);
// The same, handed to out a few kilobytes at a time rather than held whole.
void text_report(const LocationRecords& places, const Location& local, bool use_24_hour,
                 const ClockReading& reading, const ExactTime* exact,
                 const std::function<void(std::string_view)>& out);

// {"local_clock", "zone_status", "places": [{"name", "clock", "gmt_offset_hours",
// "daylight_saving", "wall_time", "utc_offset_hours", "wall_time_offset"}]},
// ending in a newline. gmt_offset_hours is the record's standard offset;
// utc_offset_hours and wall_time_offset are the offset of wall_time, daylight
// saving included.
// With a moment asked for, also "moment": {"wall_time", "in", "fit"}.
struct AskedMoment {
    WallSeconds wall;   // the wall time asked for
    std::string place;  // where, as UTF-8
    WallTimeFit fit;
};
[[nodiscard]] std::string json_report(const LocationRecords& places, const Location& local,
                                      bool use_24_hour, const ClockReading& reading,
                                      const AskedMoment* asked = nullptr,
                                      const ExactTime* exact = nullptr);

// A grid of hours from the reading on, one row an hour: the local clock line,
// then each place's clock in list order, each marked with its part of the
// working day ('*' working hours, '~' the hour before and the four after,
// none at night); a header of names and a line saying what the marks mean.
[[nodiscard]] std::string grid_report(const LocationRecords& places, const Location& local,
                                      bool use_24_hour, const ClockReading& first, int hours);

// The same grid as {"moment"?, "hours": [{"local_clock", "local_wall_time",
// "local_day_part", "places": [{"name", "clock", "wall_time", "wall_time_offset",
// "day_part"}]}]}, day parts "working", "fringe" or "night".
[[nodiscard]] std::string json_grid_report(const LocationRecords& places, const Location& local,
                                           bool use_24_hour, const ClockReading& first, int hours,
                                           const AskedMoment* asked = nullptr);

}  // namespace chronomap::list_tool
