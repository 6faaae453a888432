#include "zone/wall_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace chronomap {

namespace chr = std::chrono;

namespace {

// chrono's calendar holds years -32767..32767; nothing outside may reach it.
constexpr std::int64_t kMinYear = -32767;
constexpr std::int64_t kMaxYear = 32767;
// Day carries beyond this cannot change what a record means and would only
// risk overflow in the sums that follow.
constexpr std::int64_t kMaxDayCarry = 40'000'000;
// ~114 years either way: beyond any real zone, far inside int64 arithmetic.
constexpr double kMaxOffsetHours = 1'000'000.0;

constexpr std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

std::int64_t saturating_add(std::int64_t augend, std::int64_t addend) {
    std::int64_t sum;
    if (__builtin_add_overflow(augend, addend, &sum))
        return addend > 0 ? std::numeric_limits<std::int64_t>::max()
                          : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Whole units rounded down and the rest (0 <= rest < one unit), for every
// count: taking the rounded units back off the duration would overflow at the
// ends of int64, the remainder does not.
template <class Unit, class Duration>
constexpr std::pair<Unit, Duration> split_floor(Duration duration) {
    Duration rest = duration % Unit{1};
    if (rest < Duration::zero()) rest += Unit{1};
    return {chr::floor<Unit>(duration), rest};
}

chr::year clamp_year(std::int64_t year) {
    return chr::year{static_cast<int>(clamp64(year, kMinYear, kMaxYear))};
}

constexpr std::int64_t days_of(chr::sys_days day) { return day.time_since_epoch().count(); }

constexpr WallSeconds midnight_of(chr::sys_days day) {
    return chr::sys_seconds{day}.time_since_epoch().count();
}

// The first and last day the calendar can name.
constexpr std::int64_t kMinDay = days_of(chr::sys_days{chr::year{kMinYear} / chr::January / 1});
constexpr std::int64_t kMaxDay = days_of(chr::sys_days{chr::year{kMaxYear} / chr::December / 31});

}  // namespace

std::int64_t day_number(std::int64_t year, std::int64_t month, std::int64_t day) {
    const auto [years, month_in_year] = split_floor<chr::years>(chr::months{month});
    const chr::month first_month{static_cast<unsigned>(month_in_year.count()) + 1};
    const chr::sys_days first{clamp_year(saturating_add(year, years.count())) / first_month / 1};
    return days_of(first + chr::days{clamp64(day, -kMaxDayCarry, kMaxDayCarry) - 1});
}

WallFields wall_fields(WallSeconds t) {
    const auto [day, time_of_day] = split_floor<chr::days>(chr::seconds{t});
    const chr::year_month_day date{chr::sys_days{chr::days{clamp64(day.count(), kMinDay, kMaxDay)}}};
    const chr::hh_mm_ss clock{time_of_day};
    WallFields fields{};
    fields.year = static_cast<int>(date.year());
    fields.month = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    fields.day = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.hour = static_cast<int>(clock.hours().count());
    fields.minute = static_cast<int>(clock.minutes().count());
    fields.second = static_cast<int>(clock.seconds().count());
    fields.weekday = static_cast<int>(chr::weekday{chr::sys_days{day}}.c_encoding());
    return fields;
}

WallSeconds wall_seconds(const ClockReading& reading) {
    // Each term is bounded (day_number by its clamps, the rest by int), so the sum fits.
    return day_number(reading.year, reading.month, reading.day) * 86400 +
           std::int64_t{reading.hour} * 3600 + std::int64_t{reading.minute} * 60 + reading.second;
}

ClockReading clock_reading_at(std::int64_t ms) {
    const auto [seconds, rest] = split_floor<chr::seconds>(chr::milliseconds{ms});
    const WallFields fields = wall_fields(seconds.count());
    return ClockReading{static_cast<int>(fields.year), fields.month,  fields.day,
                        fields.hour,                   fields.minute, fields.second,
                        static_cast<int>(rest.count())};
}

int milliseconds_to_next_minute(const ClockReading& reading) {
    const int second = std::clamp(reading.second, 0, 59);
    const int millisecond = std::clamp(reading.millisecond, 0, 999);
    return 60'000 - (second * 1000 + millisecond);
}

std::optional<chr::sys_days> rule_day(const RuleDate& rule, int year) {
    if (rule.weekday < 0 || rule.weekday > 6 || rule.month < 0 || rule.month > 11)
        return std::nullopt;
    const chr::year in_year = clamp_year(year);
    const chr::month month{static_cast<unsigned>(rule.month) + 1};
    const chr::weekday weekday{static_cast<unsigned>(rule.weekday)};
    if (rule.ordinal >= kOrdinalLast) return chr::sys_days{in_year / month / weekday[chr::last]};
    const unsigned index = rule.ordinal <= kOrdinalFirst ? 1 : static_cast<unsigned>(rule.ordinal) + 1;
    return chr::sys_days{in_year / month / weekday[index]};
}

chr::sys_days fixed_day(const FixedDate& date, int year) {
    return chr::sys_days{chr::days{day_number(year, date.month, date.day)}};
}

std::optional<DaylightWindow> daylight_window(const Location& record, int year) {
    if (record.observes_dst == 0) return std::nullopt;
    if (record.dst_method >= kMethodFixed) {
        return DaylightWindow{midnight_of(fixed_day(get_fixed_date(record.dst_start), year)),
                              midnight_of(fixed_day(get_fixed_date(record.dst_end), year))};
    }
    const std::optional<chr::sys_days> start = rule_day(get_rule_date(record.dst_start), year);
    const std::optional<chr::sys_days> end = rule_day(get_rule_date(record.dst_end), year);
    if (!start || !end) return std::nullopt;
    return DaylightWindow{midnight_of(*start), midnight_of(*end)};
}

bool in_daylight_saving(const Location& record, WallSeconds t, int year) {
    const std::optional<DaylightWindow> window = daylight_window(record, year);
    return window && window->contains(t);
}

std::int64_t offset_seconds(float gmt_offset) {
    if (!std::isfinite(gmt_offset)) return 0;
    double hours = gmt_offset;
    if (hours > kMaxOffsetHours) hours = kMaxOffsetHours;
    if (hours < -kMaxOffsetHours) hours = -kMaxOffsetHours;
    // float * 3600 is exact in double, so truncation sees the true product.
    return static_cast<std::int64_t>(std::trunc(hours * 3600.0));
}

PlaceTime place_time(const Location& place, const Location& local, const ClockReading& reading) {
    PlaceTime time{};
    time.computer = wall_seconds(reading);
    const WallSeconds local_standard =
        in_daylight_saving(local, time.computer, reading.year) ? time.computer - 3600 : time.computer;
    time.gmt = local_standard - offset_seconds(local.gmt_offset);
    const WallSeconds place_standard = time.gmt + offset_seconds(place.gmt_offset);
    time.daylight_saving = in_daylight_saving(place, place_standard, reading.year);
    time.place = time.daylight_saving ? place_standard + 3600 : place_standard;
    return time;
}

}  // namespace chronomap
