#include "zone/wall_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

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

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// Floor division and modulo that hold for every int64 numerator.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    std::int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

chr::year clamp_year(std::int64_t y) {
    return chr::year{static_cast<int>(clamp64(y, kMinYear, kMaxYear))};
}

constexpr std::int64_t days_of(chr::sys_days d) { return d.time_since_epoch().count(); }

// The first and last day the calendar can name.
constexpr std::int64_t kMinDay = days_of(chr::sys_days{chr::year{kMinYear} / chr::January / 1});
constexpr std::int64_t kMaxDay = days_of(chr::sys_days{chr::year{kMaxYear} / chr::December / 31});

ClockReading fixed_reading{};

ClockReading fixed_clock() { return fixed_reading; }

ClockSource clock_source = &system_clock_reading;

int current_year() { return read_clock().year; }

}  // namespace

ClockReading system_clock_reading() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm) == nullptr) return ClockReading{1970, 0, 1, 0, 0, 0};
    return ClockReading{tm.tm_year + 1900, tm.tm_mon, tm.tm_mday,
                        tm.tm_hour,        tm.tm_min, tm.tm_sec};
}

ClockReading read_clock() { return clock_source(); }

void set_clock_source(ClockSource source) {
    clock_source = source != nullptr ? source : &system_clock_reading;
}

void set_fixed_clock(const ClockReading& reading) {
    fixed_reading = reading;
    clock_source = &fixed_clock;
}

std::int64_t day_number(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t y = saturating_add(year, floor_div(month, 12));
    const auto m = chr::month{static_cast<unsigned>(floor_mod(month, 12) + 1)};
    const chr::sys_days first{clamp_year(y) / m / 1};
    const std::int64_t d = clamp64(day, -kMaxDayCarry, kMaxDayCarry);
    return days_of(first + chr::days{d - 1});
}

WallFields wall_fields(WallSeconds t) {
    const std::int64_t s = floor_mod(t, 86400);
    const std::int64_t n = floor_div(t, 86400);
    const chr::year_month_day ymd{chr::sys_days{chr::days{clamp64(n, kMinDay, kMaxDay)}}};
    WallFields f{};
    f.year = static_cast<int>(ymd.year());
    f.month = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    f.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    f.hour = static_cast<int>(s / 3600);
    f.minute = static_cast<int>(s % 3600 / 60);
    f.second = static_cast<int>(s % 60);
    f.weekday = static_cast<int>(chr::weekday{chr::sys_days{chr::days{n}}}.c_encoding());
    return f;
}

WallSeconds current_wall_seconds() {
    const ClockReading r = read_clock();
    // Each term is bounded (day_number by its clamps, the rest by int), so the sum fits.
    return day_number(r.year, r.month, r.day) * 86400 + std::int64_t{r.hour} * 3600 +
           std::int64_t{r.minute} * 60 + r.second;
}

namespace {

// The day a rule date names, as 00:00:00 of it in wall seconds; false when it
// names none. The daylight-saving test calls this rather than the optional
// form: returning an optional stalls on every call (its flag is stored as a
// byte and read back as part of a wider word), which was half the cost of a
// clock text.
bool rule_day(const unsigned char* block, WallSeconds& instant) {
    const RuleDate rule = get_rule_date(block);
    if (rule.weekday < 0 || rule.weekday > 6 || rule.month < 0 || rule.month > 11)
        return false;
    const chr::year y = clamp_year(current_year());
    const chr::month m{static_cast<unsigned>(rule.month) + 1};
    const chr::weekday wd{static_cast<unsigned>(rule.weekday)};
    const chr::sys_days first{y / m / 1};
    chr::sys_days day;
    if (rule.ordinal >= kOrdinalLast) {
        const unsigned length = static_cast<unsigned>(chr::year_month_day_last{y / m / chr::last}.day());
        const chr::sys_days last_day = first + chr::days{length - 1};
        // weekday differences run 0..6, so the search never leaves the month.
        day = last_day - (chr::weekday{last_day} - wd);
    } else {
        // Second and Third mean what they say; anything below First acts as First.
        const int weeks = rule.ordinal <= kOrdinalFirst ? 0 : rule.ordinal;
        day = first + (wd - chr::weekday{first}) + chr::weeks{weeks};
    }
    instant = days_of(day) * 86400;
    return true;
}

}  // namespace

std::optional<WallSeconds> rule_date_instant(const unsigned char* block) {
    WallSeconds instant = 0;
    if (!rule_day(block, instant)) return std::nullopt;
    return instant;
}

WallSeconds fixed_date_instant(const unsigned char* block) {
    const FixedDate date = get_fixed_date(block);
    return day_number(current_year(), date.month, date.day) * 86400;
}

std::int16_t in_daylight_saving(const Location& record, WallSeconds t) {
    if (record.observes_dst == 0) return 0;
    WallSeconds start;
    WallSeconds end;
    if (record.dst_method >= kMethodFixed) {
        start = fixed_date_instant(record.dst_start);
        end = fixed_date_instant(record.dst_end);
    } else {
        if (!rule_day(record.dst_start, start)) return 0;
        if (!rule_day(record.dst_end, end)) return 0;
    }
    if (end >= start) return (start <= t && t <= end) ? 1 : 0;
    return (t >= start || t <= end) ? 1 : 0;
}

std::int64_t offset_seconds(float gmt_offset) {
    if (!std::isfinite(gmt_offset)) return 0;
    double hours = gmt_offset;
    if (hours > kMaxOffsetHours) hours = kMaxOffsetHours;
    if (hours < -kMaxOffsetHours) hours = -kMaxOffsetHours;
    // float * 3600 is exact in double, so truncation sees the true product.
    return static_cast<std::int64_t>(std::trunc(hours * 3600.0));
}

}  // namespace chronomap
