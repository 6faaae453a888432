#include "app/list_tool/plan.h"

#include <cstdio>

#include "places/gazetteer.h"
#include "text/cp1252.h"
#include "tzdb/planned_zone.h"
#include "zone/wall_time.h"

namespace chronomap::list_tool {

namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string hour_minute(WallSeconds t) {
    const WallFields f = wall_fields(t);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", f.hour, f.minute);
    return text;
}

}  // namespace

std::optional<PlanPlace> find_place(std::string_view text, const LocationList& list,
                                    const Location& local, int until_year,
                                    const std::string& zoneinfo) {
    if (text.empty()) return std::nullopt;
    const std::string typed = utf8_to_cp1252(text);
    const int row = type_ahead_search(list, -1, typed.c_str());
    if (row >= 0) {
        const Location& place = *list.at(row);
        return PlanPlace{cp1252_to_utf8(std::string_view(place.name, name_length(place))),
                         shown_by_record(place, local)};
    }
    const auto zone_place = [&]() -> std::optional<PlanPlace> {
        std::optional<tzdb::TzData> zone = tzdb::named_zone(text, zoneinfo);
        if (!zone) return std::nullopt;
        return PlanPlace{std::string(text), tzdb::shown_by_zone(*zone, local, until_year)};
    };
    // A zone name (Area/City) is no place's name: it needs no gazetteer read.
    if (text.find('/') != std::string_view::npos)
        if (std::optional<PlanPlace> zone = zone_place()) return zone;
    // Read only now: a listed name, the usual case, needs none of it.
    if (const places::Gazetteer* gazetteer = places::installed_gazetteer()) {
        const std::vector<places::Match> found = gazetteer->exact(typed);
        if (!found.empty()) {
            const places::Place& place = *found.front().place;
            if (std::optional<tzdb::TzData> zone = tzdb::named_zone(place.zone, zoneinfo))
                return PlanPlace{cp1252_to_utf8(place.name),
                                 tzdb::shown_by_zone(*zone, local, until_year)};
        }
    }
    return zone_place();
}

PlanPlace computer_clock() {
    return PlanPlace{"the computer's clock", [](WallSeconds reading) { return reading; }};
}

Plan plan_moment(const MomentText& moment, const PlanPlace& place, const ClockReading& now) {
    const WallSeconds wall = day_start(moment.day, place.shown(wall_seconds(now))) +
                             moment.hour * 3600 + moment.minute * 60;
    const PlannedMoment planned = reading_showing(wall, place.shown);
    return Plan{clock_reading_at(planned.reading * 1000), planned.fit, wall};
}

std::string fit_note(const Plan& plan, const PlanPlace& place) {
    if (plan.fit == WallTimeFit::exact) return {};
    const WallFields f = wall_fields(plan.wall);
    char day[32];
    std::snprintf(day, sizeof day, "%s %d %s %lld", kWeekdays[f.weekday], f.day, kMonths[f.month],
                  static_cast<long long>(f.year));
    const std::string asked = hour_minute(plan.wall) + " on " + day;
    if (plan.fit == WallTimeFit::repeated)
        return asked + " comes twice in " + place.name + "; taken the first time";
    return asked + " is skipped in " + place.name + "; taken as " +
           hour_minute(place.shown(wall_seconds(plan.reading)));
}

}  // namespace chronomap::list_tool
