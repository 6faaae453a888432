#include "zone/moment.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace chronomap {

namespace {

constexpr WallSeconds kDay = 86400;
// Offsets reach ±26 hours; changes come at least a quarter hour apart.
constexpr WallSeconds kReach = 27 * 3600;
constexpr WallSeconds kStep = 900;

WallSeconds floor_day(WallSeconds t) { return t / kDay * kDay - (t % kDay < 0 ? kDay : 0); }

// The value of a number of digits, or -1 when one of them is not a digit.
int digits_value(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<PlanDay> parse_plan_day(std::string_view text) {
    if (same_letters(text, "today")) return PlanDay{PlanDay::Kind::today};
    if (same_letters(text, "tomorrow")) return PlanDay{PlanDay::Kind::tomorrow};
    constexpr std::string_view kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                              "thursday", "friday", "saturday"};
    for (int d = 0; d < 7; ++d)
        if (same_letters(text, kWeekdays[d]) || same_letters(text, kWeekdays[d].substr(0, 3)))
            return PlanDay{PlanDay::Kind::weekday, d};
    constexpr std::string_view kLayout = "dddd-dd-dd";
    if (text.size() != kLayout.size()) return std::nullopt;
    for (std::size_t i = 0; i < kLayout.size(); ++i)
        if (kLayout[i] != 'd' && text[i] != kLayout[i]) return std::nullopt;
    const int year = digits_value(text.substr(0, 4));
    const int month = digits_value(text.substr(5, 2));
    const int day = digits_value(text.substr(8, 2));
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    namespace chr = std::chrono;
    const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                   chr::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    return PlanDay{PlanDay::Kind::date, 0, year, month - 1, day};
}

std::optional<TimeOfDay> parse_time_of_day(std::string_view text) {
    const std::size_t colon = text.find(':');
    if ((colon != 1 && colon != 2) || text.size() != colon + 3) return std::nullopt;
    const int hour = digits_value(text.substr(0, colon));
    const int minute = digits_value(text.substr(colon + 1));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    return TimeOfDay{hour, minute};
}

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

std::string utc_offset_text(std::int64_t seconds) {
    const std::uint64_t magnitude =
        seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    char text[40];
    int used = std::snprintf(text, sizeof text, "%c%02llu:%02llu", seconds < 0 ? '-' : '+',
                             static_cast<unsigned long long>(magnitude / 3600),
                             static_cast<unsigned long long>(magnitude / 60 % 60));
    if (magnitude % 60 != 0)
        std::snprintf(text + used, sizeof text - used, ":%02llu",
                      static_cast<unsigned long long>(magnitude % 60));
    return text;
}

}  // namespace chronomap
