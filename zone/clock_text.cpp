#include "zone/clock_text.h"

#include <cstdio>
#include <cstring>

#include "text/numtext.h"

namespace chronomap {

namespace {

// What snprintf(buffer, size, "%s", text) writes: cut to size, NUL-terminated.
void copy_bounded(char* buffer, std::size_t size, const char* text, std::size_t n) {
    if (size == 0) return;
    const std::size_t k = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, text, k);
    buffer[k] = '\0';
}

}  // namespace

WallSeconds clock_text(const Location& location, const Location& local,
                       std::int16_t use_24_hour, char* buffer, std::size_t size) {
    const WallSeconds a = current_wall_seconds();
    // The computer clock shows the local zone with its daylight saving; take it out.
    const WallSeconds b = in_daylight_saving(local, a) ? a - 3600 : a;
    const WallSeconds c = b + offset_seconds(location.gmt_offset) - offset_seconds(local.gmt_offset);
    const WallSeconds f = in_daylight_saving(location, c) ? c + 3600 : c;

    const WallFields w = wall_fields(f);
    int hour = w.hour;
    const char* suffix = "Hrs";
    if (use_24_hour == 0) {
        suffix = hour >= 12 ? "PM" : "AM";
        if (hour > 12) hour -= 12;
        if (hour == 0) hour = 12;
    }
    // The fixed layout of "%s %s  %s", composed by hand: this runs for every row
    // each minute, and hour (0..23) and minute (0..59) always take two digits.
    // Composed straight into a buffer that holds any clock text: composing
    // elsewhere and copying stalls, the copy reading back bytes just stored.
    char scratch[kClockTextSize];
    char* const text = size >= kClockTextSize ? buffer : scratch;
    std::size_t n = 0;
    text[n++] = static_cast<char>('0' + hour / 10);
    text[n++] = static_cast<char>('0' + hour % 10);
    text[n++] = ':';
    text[n++] = static_cast<char>('0' + w.minute / 10);
    text[n++] = static_cast<char>('0' + w.minute % 10);
    if (use_24_hour == 0 && text[0] == '0') text[0] = ' ';
    text[n++] = ' ';
    const std::size_t suffix_length = use_24_hour == 0 ? 2 : 3;
    std::memcpy(text + n, suffix, suffix_length);
    n += suffix_length;
    text[n++] = ' ';
    text[n++] = ' ';
    std::memcpy(text + n, kWeekdayNames[w.weekday], 3);
    n += 3;
    if (text == buffer) buffer[n] = '\0';
    else copy_bounded(buffer, size, text, n);
    return f;
}

void local_clock_text(const Location& local, std::int16_t use_24_hour, char* buffer,
                      std::size_t size) {
    clock_text(local, local, use_24_hour, buffer, size);
}

void zone_status_text(const Location& local, std::int16_t use_24_hour, char* buffer,
                      std::size_t size) {
    format_c(buffer, size, "Local TimeZone: GMT%+4.2f Hrs", static_cast<double>(local.gmt_offset));
    char scratch[kClockTextSize];
    const WallSeconds f = clock_text(local, local, use_24_hour, scratch, sizeof scratch);
    if (size == 0 || !in_daylight_saving(local, f)) return;
    const std::size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, size - used, "%s", "+Daylight Savings");
}

}  // namespace chronomap
