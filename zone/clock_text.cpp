#include "zone/clock_text.h"

#include <cstdio>
#include <cstring>

#include "text/numtext.h"

namespace chronomap {

namespace {

// What snprintf(buffer, size, "%s", text) writes: cut to size, NUL-terminated.
void copy_bounded(char* buffer, std::size_t size, const char* text, std::size_t length) {
    if (size == 0) return;
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
}

}  // namespace

// The fixed layout of "%s %s  %s": hour (0..23) and minute (0..59) always take
// two digits, so the text is laid out by hand rather than through printf for
// every row each minute. A buffer that holds any clock text receives it
// directly; a smaller one gets it cut as snprintf would.
void format_clock_text(WallSeconds place, bool use_24_hour, char* buffer, std::size_t size) {
    const WallFields fields = wall_fields(place);
    int hour = fields.hour;
    const char* suffix = "Hrs";
    if (!use_24_hour) {
        suffix = hour >= 12 ? "PM" : "AM";
        if (hour > 12) hour -= 12;
        if (hour == 0) hour = 12;
    }
    char scratch[kClockTextSize];
    char* const text = size >= kClockTextSize ? buffer : scratch;
    std::size_t length = 0;
    text[length++] = static_cast<char>('0' + hour / 10);
    text[length++] = static_cast<char>('0' + hour % 10);
    text[length++] = ':';
    text[length++] = static_cast<char>('0' + fields.minute / 10);
    text[length++] = static_cast<char>('0' + fields.minute % 10);
    if (!use_24_hour && text[0] == '0') text[0] = ' ';
    text[length++] = ' ';
    const std::size_t suffix_length = use_24_hour ? 3 : 2;
    std::memcpy(text + length, suffix, suffix_length);
    length += suffix_length;
    text[length++] = ' ';
    text[length++] = ' ';
    std::memcpy(text + length, kWeekdayNames[fields.weekday], 3);
    length += 3;
    if (text == buffer) buffer[length] = '\0';
    else copy_bounded(buffer, size, text, length);
}

WallSeconds clock_text(const Location& location, const Location& local, bool use_24_hour,
                       const ClockReading& reading, char* buffer, std::size_t size) {
    const WallSeconds place = place_time(location, local, reading).place;
    format_clock_text(place, use_24_hour, buffer, size);
    return place;
}

void local_clock_text(const Location& local, bool use_24_hour, const ClockReading& reading,
                      char* buffer, std::size_t size) {
    clock_text(local, local, use_24_hour, reading, buffer, size);
}

void zone_status_text(const Location& local, const ClockReading& reading, char* buffer,
                      std::size_t size) {
    // The offset the clocks use: NaN and infinities as 0, huge ones clamped.
    const double hours = static_cast<double>(offset_seconds(local.gmt_offset)) / 3600.0;
    format_c(buffer, size, "Local TimeZone: GMT%+4.2f Hrs", hours);
    if (size == 0) return;
    if (!in_daylight_saving(local, place_time(local, local, reading).place, reading.year)) return;
    const std::size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, size - used, "%s", "+Daylight Savings");
}

}  // namespace chronomap
