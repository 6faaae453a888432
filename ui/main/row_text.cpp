#include "ui/main/row_text.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "text/cp1252.h"
#include "text/numtext.h"
#include "zone/clock.h"
#include "zone/clock_text.h"
#include "zone/wall_time.h"

namespace chronomap {

namespace {

// Wall seconds before 1970 belong to earlier days.
std::int64_t day_of(WallSeconds t) {
    return std::chrono::floor<std::chrono::days>(std::chrono::seconds{t}).count();
}

std::string amount(std::int64_t n, const char* unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld %s%s", static_cast<long long>(n), unit,
                  n == 1 ? "" : "s");
    return text;
}

std::string distance(WallSeconds place, WallSeconds computer) {
    const std::int64_t ahead = place - computer;
    const std::int64_t magnitude = ahead < 0 ? -ahead : ahead;
    const std::int64_t hours = magnitude / 3600;
    const std::int64_t minutes = magnitude % 3600 / 60;
    // Offsets from hand-made files need not be whole minutes; seconds are not told.
    if (hours == 0 && minutes == 0) return "same time";
    std::string text;
    if (hours > 0) text = amount(hours, "hour");
    if (minutes > 0) text += (text.empty() ? "" : " ") + amount(minutes, "minute");
    return text + (ahead > 0 ? " ahead" : " behind");
}

std::string day_word(WallSeconds place, WallSeconds computer) {
    const std::int64_t days = day_of(place) - day_of(computer);
    if (days == 0) return "today";
    if (days == 1) return "tomorrow";
    if (days == -1) return "yesterday";
    return amount(days < 0 ? -days : days, "day") + (days > 0 ? " later" : " earlier");
}

std::string utf8_name(const Location& place) {
    return cp1252_to_utf8(std::string_view(place.name, name_length(place)));
}

}  // namespace

std::string row_tooltip(const Location& place, const Location& local, const ClockReading& now) {
    // One reading for every part: two readings a second apart would make
    // "14 hours" read "13 hours 59 minutes".
    return row_tooltip(place, place_time(place, local, now));
}

std::string row_tooltip(const Location& place, const PlaceTime& time) {
    char offset[64];
    format_c(offset, sizeof offset, "GMT%+.2f", static_cast<double>(time.place - time.gmt) / 3600.0);
    // The whole name first: the row cuts a long one.
    return utf8_name(place) + "\n" + offset + ", " + distance(time.place, time.computer) + ", " +
           day_word(time.place, time.computer);
}

std::string row_accessible_text(const Location& place, const Location& local, bool use_24_hour,
                                const ClockReading& now) {
    return row_accessible_text(place, place_time(place, local, now).place, use_24_hour);
}

std::string row_accessible_text(const Location& place, WallSeconds place_time, bool use_24_hour) {
    char clock[kClockTextSize];
    format_clock_text(place_time, use_24_hour, clock, sizeof clock);
    // The clock text aligns with blanks; a screen reader wants single ones.
    std::string spoken;
    for (const char* p = clock; *p != 0; ++p) {
        if (*p == ' ' && (spoken.empty() || spoken.back() == ' ')) continue;
        spoken += *p;
    }
    return utf8_name(place) + ", " + spoken;
}

}  // namespace chronomap
