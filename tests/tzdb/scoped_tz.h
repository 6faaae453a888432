// TZ is process-wide: a test sets it, with tzset(), for its own scope only.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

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

}  // namespace chronomap::tzdb::testing
