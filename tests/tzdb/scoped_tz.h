// TZ is process-wide: a test sets it, with tzset(), for its own scope only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap::tzdb::testing {

class ScopedTz {
public:
    // nullopt unsets TZ.
    explicit ScopedTz(const std::optional<std::string>& tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        set(tz);
    }
    ~ScopedTz() { set(saved_); }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    static void set(const std::optional<std::string>& tz) {
        if (tz) setenv("TZ", tz->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

// The C library's local time at a UTC instant, as the clock reads it.
inline std::tm c_local_time(std::time_t utc) {
    std::tm fields{};
    localtime_r(&utc, &fields);
    return fields;
}

// The same fields as the clock source gives them.
inline ClockReading reading_of(const std::tm& fields) {
    return {fields.tm_year + 1900, fields.tm_mon, fields.tm_mday,
            fields.tm_hour,        fields.tm_min, fields.tm_sec};
}

// The clock's reading at a UTC instant, with its offset, as the computer gives it.
inline ClockReading clock_at(std::time_t utc) {
    const std::tm local = c_local_time(utc);
    ClockReading reading = reading_of(local);
    reading.utc_offset = static_cast<std::int32_t>(local.tm_gmtoff);
    return reading;
}

// The window's clock text, 12-hour form, for local time fields.
inline std::string clock_text_of(const std::tm& local) {
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%2d:%02d %s  %s", hour, local.tm_min,
                  local.tm_hour < 12 ? "AM" : "PM", kWeekdayNames[local.tm_wday]);
    return text;
}

// Both instants the tests check a zone at: a winter and a summer noon of 2026 (UTC).
inline constexpr std::time_t kWinter = 1768478400;  // 2026-01-15 12:00 UTC
inline constexpr std::time_t kSummer = 1784116800;  // 2026-07-15 12:00 UTC

}  // namespace chronomap::tzdb::testing
