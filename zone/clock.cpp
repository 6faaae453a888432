#include "zone/clock.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "zone/clock_testing.h"
#include "zone/wall_time.h"

namespace chronomap {

namespace {

ClockReading fixed_reading{};

ClockReading fixed_clock() { return fixed_reading; }

std::int64_t running_from_ms = 0;
std::chrono::steady_clock::time_point running_since;

ClockReading running_clock() {
    const auto run = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - running_since);
    return clock_reading_at(running_from_ms + run.count());
}

ClockSource clock_source = &system_clock_reading;

}  // namespace

ClockReading system_clock_reading() {
    // clock_gettime rather than timespec_get: glibc's timespec_get reaches the
    // clock internally, past a preloaded fake clock such as faketime's.
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) now = timespec{std::time(nullptr), 0};
    std::tm fields{};
    if (localtime_r(&now.tv_sec, &fields) == nullptr) return ClockReading{1970, 0, 1, 0, 0, 0};
    return ClockReading{fields.tm_year + 1900,
                        fields.tm_mon,
                        fields.tm_mday,
                        fields.tm_hour,
                        fields.tm_min,
                        fields.tm_sec,
                        static_cast<int>(now.tv_nsec / 1'000'000),
                        static_cast<std::int32_t>(fields.tm_gmtoff)};
}

ClockReading read_clock() { return clock_source(); }

void set_clock_zone(const char* tz) {
    if (tz != nullptr) ::setenv("TZ", tz, 1);
    else ::unsetenv("TZ");
    // glibc re-reads /etc/localtime only in tzset(), and only when it changed.
    ::tzset();
}

void set_clock_source(ClockSource source) {
    clock_source = source != nullptr ? source : &system_clock_reading;
}

void set_fixed_clock(const ClockReading& reading) {
    fixed_reading = reading;
    clock_source = &fixed_clock;
}

void set_running_clock(const ClockReading& start) {
    running_from_ms = wall_seconds(start) * 1000 + start.millisecond;
    running_since = std::chrono::steady_clock::now();
    clock_source = &running_clock;
}

}  // namespace chronomap
