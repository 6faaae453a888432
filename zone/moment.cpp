#include "zone/moment.h"

#include <algorithm>
#include <vector>

namespace chronomap {

namespace {

constexpr WallSeconds kDay = 86400;
// Offsets reach ±26 hours; changes come at least a quarter hour apart.
constexpr WallSeconds kReach = 27 * 3600;
constexpr WallSeconds kStep = 900;

WallSeconds floor_day(WallSeconds t) { return t / kDay * kDay - (t % kDay < 0 ? kDay : 0); }

}  // namespace

PlannedMoment reading_showing(WallSeconds wall, const ShownAt& shown) {
    std::vector<WallSeconds> leads;  // what the place shows beyond the reading
    for (WallSeconds probe = wall - kReach; probe <= wall + kReach; probe += kStep) {
        const WallSeconds lead = shown(probe) - probe;
        if (std::find(leads.begin(), leads.end(), lead) == leads.end()) leads.push_back(lead);
    }
    std::vector<WallSeconds> hits;
    std::optional<WallSeconds> after_jump;
    for (const WallSeconds lead : leads) {
        const WallSeconds reading = wall - lead;
        const WallSeconds actual = shown(reading) - reading;
        if (actual == lead) {
            if (std::find(hits.begin(), hits.end(), reading) == hits.end()) hits.push_back(reading);
        } else if (actual > lead) {
            // The lead before a jump forward: this reading lies past the jump.
            after_jump = std::max(after_jump.value_or(reading), reading);
        }
    }
    if (!hits.empty())
        return {*std::min_element(hits.begin(), hits.end()),
                hits.size() > 1 ? WallTimeFit::repeated : WallTimeFit::exact};
    return {after_jump.value_or(wall - (shown(wall) - wall)), WallTimeFit::skipped};
}

ShownAt shown_by_record(const Location& place, const Location& local) {
    return [place, local](WallSeconds reading) {
        const ClockReading r = clock_reading_at(reading * 1000);
        return place_time(place, local, r).place;
    };
}

WallSeconds day_start(const PlanDay& day, WallSeconds place_now) {
    const WallSeconds today = floor_day(place_now);
    switch (day.kind) {
        case PlanDay::Kind::today:
            return today;
        case PlanDay::Kind::tomorrow:
            return today + kDay;
        case PlanDay::Kind::weekday: {
            const int now = wall_fields(today).weekday;
            return today + ((day.weekday - now) % 7 + 7) % 7 * kDay;
        }
        case PlanDay::Kind::date:
            return day_number(day.year, day.month, day.day) * kDay;
    }
    return today;
}

DayPart day_part(WallSeconds wall) {
    const int hour = wall_fields(wall).hour;
    if (hour >= 8 && hour < 18) return DayPart::working;
    if (hour == 7 || (hour >= 18 && hour < 22)) return DayPart::fringe;
    return DayPart::night;
}

const char* day_part_words(WallSeconds wall) {
    switch (day_part(wall)) {
        case DayPart::working:
            return "working hours";
        case DayPart::fringe:
            return wall_fields(wall).hour < 12 ? "early morning" : "evening";
        case DayPart::night:
            return "night";
    }
    return "night";
}

}  // namespace chronomap
