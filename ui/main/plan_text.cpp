#include "ui/main/plan_text.h"

#include <cstdio>

#include "text/cp1252.h"

namespace chronomap {

namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string hour_minute(const WallFields& f) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", f.hour, f.minute);
    return text;
}

void append_line(std::string& out, const Location& place, const PlaceTime& time) {
    append_cp1252_as_utf8(out, day_and_time(time.place, true) + " ");
    append_cp1252_as_utf8(out, std::string_view(place.name, name_length(place)));
    out += " (UTC" + utc_offset_text(time.place - time.gmt) + ")\n";
}

}  // namespace

std::string day_and_time(WallSeconds wall, bool use_24_hour) {
    const WallFields f = wall_fields(wall);
    char text[48];
    const int used = std::snprintf(text, sizeof text, "%s %d %s ", kWeekdays[f.weekday], f.day,
                                   kMonths[f.month]);
    if (use_24_hour) {
        std::snprintf(text + used, sizeof text - used, "%s", hour_minute(f).c_str());
    } else {
        const int hour = f.hour % 12 == 0 ? 12 : f.hour % 12;
        std::snprintf(text + used, sizeof text - used, "%d:%02d %s", hour, f.minute,
                      f.hour < 12 ? "AM" : "PM");
    }
    return text;
}

std::string plan_caption(WallSeconds local_wall, bool use_24_hour, const PlanAsked& asked) {
    std::string caption = "Chronomap - planning " + day_and_time(local_wall, use_24_hour);
    const std::string time = hour_minute(wall_fields(asked.wall));
    if (asked.fit == WallTimeFit::skipped)
        caption += " (" + time + " is skipped in " + asked.place + ": " +
                   hour_minute(wall_fields(asked.shown)) + " there)";
    else if (asked.fit == WallTimeFit::repeated)
        caption += " (" + time + " comes twice in " + asked.place + ": taken the first time)";
    return caption;
}

std::string plan_clipboard_text(const LocationList& list, const Location& local,
                                const ClockReading& reading) {
    std::string out;
    append_line(out, local, place_time(local, local, reading));
    for (int i = 0; i < list.count(); ++i)
        append_line(out, *list.at(i), place_time(*list.at(i), local, reading));
    return out;
}

}  // namespace chronomap
