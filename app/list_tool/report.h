// What chronomap-list prints: the window's lines as text, or one JSON object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/location_records.h"
#include "zone/clock.h"
#include "zone/location.h"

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

// An offset of whole seconds in hours, as JSON gives it: the shortest text
// that reads back as seconds / 3600.0 (what std::to_chars writes for that
// double). For |seconds| up to 3,600,000,000, the most offset_seconds gives.
[[nodiscard]] std::string json_hours(std::int64_t seconds);

// The local clock line, "name<TAB>clock text" per place in list order, and the
// zone status line, each ending in a newline.
[[nodiscard]] std::string text_report(const LocationRecords& places, const Location& local,
                                      bool use_24_hour, const ClockReading& reading,
                                      const ExactTime* exact = nullptr);

// Takes a report a piece at a time; false when it could not, and then it is
// given no more.
using ReportSink = std::function<bool(std::string_view piece)>;

// text_report's text, handed to write in pieces as it is made, so that a long
// list needs no memory for the whole text. False when write said false.
[[nodiscard]] bool write_text_report(const LocationRecords& places, const Location& local,
                                     bool use_24_hour, const ClockReading& reading,
                                     const ReportSink& write, const ExactTime* exact = nullptr);

// {"local_clock", "zone_status", "places": [{"name", "clock", "gmt_offset_hours",
// "daylight_saving", "wall_time"}]}, ending in a newline.
[[nodiscard]] std::string json_report(const LocationRecords& places, const Location& local,
                                      bool use_24_hour, const ClockReading& reading,
                                      const ExactTime* exact = nullptr);

}  // namespace chronomap::list_tool
