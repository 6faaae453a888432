#include "ui/main/row_text.h"

#include <cstdio>
#include <string_view>

#include "zone/clock_text.h"
#include "text/cp1252.h"
#include "text/numtext.h"
#include "zone/wall_time.h"

namespace chronomap {

namespace {

std::int64_t day_of(WallSeconds t) {
    // Floor division: wall seconds before 1970 belong to earlier days.
    return t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
}

std::string amount(std::int64_t n, const char* unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%lld %s%s", static_cast<long long>(n), unit,
                  n == 1 ? "" : "s");
    return text;
}

std::string distance(WallSeconds place, WallSeconds computer) {
    const std::int64_t d = place - computer;
    const std::int64_t magnitude = d < 0 ? -d : d;
    const std::int64_t hours = magnitude / 3600;
    const std::int64_t minutes = magnitude % 3600 / 60;
    // Offsets from hand-made files need not be whole minutes; seconds are not told.
    if (hours == 0 && minutes == 0) return "same time";
    std::string text;
    if (hours > 0) text = amount(hours, "hour");
    if (minutes > 0) text += (text.empty() ? "" : " ") + amount(minutes, "minute");
    return text + (d > 0 ? " ahead" : " behind");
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

std::string row_tooltip(const Location& place, const Location& local) {
    // The clock text's own steps, on one reading of the clock: two readings
    // a second apart would make "14 hours" read "13 hours 59 minutes".
    const WallSeconds a = current_wall_seconds();
    const WallSeconds b = in_daylight_saving(local, a) ? a - 3600 : a;
    const WallSeconds gmt = b - offset_seconds(local.gmt_offset);
    const WallSeconds c = gmt + offset_seconds(place.gmt_offset);
    const WallSeconds f = in_daylight_saving(place, c) ? c + 3600 : c;

    char offset[64];
    format_c(offset, sizeof offset, "GMT%+.2f", static_cast<double>(f - gmt) / 3600.0);
    // The whole name first: the row cuts a long one.
    return utf8_name(place) + "\n" + offset + ", " + distance(f, a) + ", " + day_word(f, a);
}

std::string row_accessible_text(const Location& place, const Location& local,
                                std::int16_t use_24_hour) {
    char clock[kClockTextSize];
    clock_text(place, local, use_24_hour, clock, sizeof clock);
    // The clock text aligns with blanks; a screen reader wants single ones.
    std::string spoken;
    for (const char* p = clock; *p != 0; ++p) {
        if (*p == ' ' && (spoken.empty() || spoken.back() == ' ')) continue;
        spoken += *p;
    }
    return utf8_name(place) + ", " + spoken;
}

}  // namespace chronomap
