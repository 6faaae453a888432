#include "tzdb/computer_zone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "posix/data_file.h"
#include "posix/io.h"
#include "text/numtext.h"
#include "tzdb/computer_zone_testing.h"
#include "tzdb/fit.h"
#include "zone/wall_time.h"

namespace chronomap::tzdb {

namespace {

namespace chr = std::chrono;

TzData utc_zone() {
    TzData zone;
    zone.types.push_back({0, false});
    return zone;
}

std::string hours_text(std::int64_t seconds) {
    char text[32];
    format_c(text, sizeof text, "%+.2f", static_cast<double>(seconds) / 3600.0);
    return text;
}

// The C library's local time at a UTC instant.
struct CLibraryTime {
    ClockReading reading;
    std::int32_t offset;
    bool dst;
};

CLibraryTime c_library_time(std::int64_t utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm fields{};
    if (localtime_r(&t, &fields) == nullptr) return {ClockReading{1970, 0, 1, 0, 0, 0}, 0, false};
    return {ClockReading{fields.tm_year + 1900, fields.tm_mon, fields.tm_mday, fields.tm_hour,
                         fields.tm_min, fields.tm_sec},
            static_cast<std::int32_t>(fields.tm_gmtoff), fields.tm_isdst > 0};
}

std::int64_t utc_noon(int year, chr::month month) {
    return chr::sys_seconds{chr::sys_days{chr::year{year} / month / 1}}.time_since_epoch().count() +
           43200;
}

bool agrees_with_c_library(const Location& local, int year, const ClockReading& now) {
    for (const chr::month month : {chr::January, chr::July}) {
        const CLibraryTime then = c_library_time(utc_noon(year, month));
        if (local_record_offset_at(local, then.reading) != then.offset) return false;
    }
    return local_record_offset_at(local, now) == computer_offset_at(now);
}

// The C library's offsets through a year and a day either side, as zone data:
// sampled daily, each change found to the second. A change undone within the
// day goes unseen; no zone does that.
TzData c_library_zone(int year) {
    TzData zone;
    auto type_of = [&zone](const CLibraryTime& at) {
        for (std::size_t k = 0; k < zone.types.size(); ++k)
            if (zone.types[k].utoff == at.offset && zone.types[k].isdst == at.dst)
                return static_cast<std::uint8_t>(k);
        zone.types.push_back({at.offset, at.dst});
        return static_cast<std::uint8_t>(zone.types.size() - 1);
    };
    constexpr std::int64_t kDay = 86400;
    std::int64_t at = year_start_utc(year) - kDay;
    const std::int64_t until = year_start_utc(year + 1) + kDay;
    CLibraryTime current = c_library_time(at);
    type_of(current);
    // At most one change a day is kept, so an odd C library cannot make this
    // loop run long.
    while (at < until && zone.times.size() < 1000) {
        const std::int64_t next = std::min(at + kDay, until);
        const CLibraryTime later = c_library_time(next);
        if (later.offset == current.offset) {
            at = next;
            current = later;
            continue;
        }
        std::int64_t same = at, changed = next;
        while (changed - same > 1) {
            const std::int64_t middle = same + (changed - same) / 2;
            (c_library_time(middle).offset == current.offset ? same : changed) = middle;
        }
        current = c_library_time(changed);
        zone.times.push_back(changed);
        zone.type_index.push_back(type_of(current));
        at = changed;
    }
    return zone;
}

Location as_local(Location record) {
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, "Local", 5);
    record.is_local = 1;
    return record;
}

DefaultLocalSource& installed_source() {
    static DefaultLocalSource source;
    return source;
}

}  // namespace

ZoneSources ZoneSources::from_environment() {
    ZoneSources sources;
    if (const char* tz = std::getenv("TZ")) sources.tz = tz;
    if (const char* tzdir = std::getenv("TZDIR")) sources.tzdir = tzdir;
    return sources;
}

std::optional<std::string> read_zone_file(const std::string& path) {
    const posix::OpenedDataFile opened = posix::open_data_file(path.c_str());
    if (!opened.file.is_open() || static_cast<std::uint64_t>(opened.size) > kMaxZoneFileSize)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const posix::Transfer got = posix::read_all(opened.file.get(), buffer, sizeof buffer);
        if (!got.ok()) return std::nullopt;
        if (got.size == 0) return bytes;
        // The file may grow while it is read.
        if (bytes.size() + got.size > kMaxZoneFileSize) return std::nullopt;
        bytes.append(buffer, got.size);
    }
}

ComputerZone computer_zone(const ZoneSources& sources) {
    auto zone_file = [](const std::string& path) -> std::optional<TzData> {
        const std::optional<std::string> bytes = read_zone_file(path);
        if (!bytes) return std::nullopt;
        TzifResult parsed = parse_tzif(*bytes);
        if (!parsed) return std::nullopt;
        return std::move(*parsed.data);
    };
    if (!sources.tz) {
        if (std::optional<TzData> zone = zone_file(sources.localtime))
            return {std::move(*zone), sources.localtime};
        return {utc_zone(), "UTC, as " + sources.localtime + " is no zone file"};
    }
    std::string_view name = *sources.tz;
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (name.empty()) return {utc_zone(), "UTC, as TZ is empty"};
    const std::string path = name.front() == '/'
                                 ? std::string(name)
                                 : (sources.tzdir.empty() ? sources.zoneinfo : sources.tzdir) + "/" +
                                       std::string(name);
    if (std::optional<TzData> zone = zone_file(path)) return {std::move(*zone), path};
    if (std::optional<PosixTz> rule = parse_posix_tz(name)) {
        TzData zone;
        zone.types.push_back({rule->std_offset, false});
        zone.footer = std::string(name);
        zone.rule = rule;
        return {std::move(zone), "the TZ rule " + std::string(name)};
    }
    return {utc_zone(), "UTC, as TZ " + std::string(name) + " names no zone file and no rule"};
}

std::int32_t computer_offset_at(const ClockReading& reading) {
    std::tm fields{};
    fields.tm_year = reading.year - 1900;
    fields.tm_mon = reading.month;
    fields.tm_mday = reading.day;
    fields.tm_hour = reading.hour;
    fields.tm_min = reading.minute;
    fields.tm_sec = reading.second;
    fields.tm_isdst = -1;  // the C library knows whether daylight saving is on
    return c_library_time(std::mktime(&fields)).offset;
}

std::int64_t local_record_offset_at(const Location& local, const ClockReading& reading) {
    const PlaceTime time = place_time(local, local, reading);
    return time.computer - time.gmt;
}

std::string local_zone_disagreement(const Location& local, const ClockReading& reading) {
    const std::int32_t computer = computer_offset_at(reading);
    if (local_record_offset_at(local, reading) == computer) return {};
    return "This computer's clock is at GMT" + hours_text(computer) +
           "; Edit > Local Time Zone sets where it is";
}

DefaultLocal make_computer_local(const ZoneSources& sources, const ClockReading& now) {
    // A clock set to a far year still gets a record; the calendar's range
    // and the fit's 28 years must stay inside chrono's years.
    const int year = std::clamp(now.year, 1900, 9999);
    const ComputerZone zone = computer_zone(sources);
    const ZoneFit fitted = fit_record(zone.data, year, OffsetRange::Any);
    if (fitted.status != FitStatus::LeftOut && agrees_with_c_library(fitted.record, year, now))
        return {as_local(fitted.record), LocalFrom::ZoneData, "fitted to " + zone.from + ": " + fitted.how};

    const std::string why = fitted.status == FitStatus::LeftOut
                                ? zone.from + " " + fitted.how
                                : zone.from + " disagrees with the C library's local time";
    const ZoneFit from_c_library = fit_record(c_library_zone(year), year, OffsetRange::Any);
    if (from_c_library.status != FitStatus::LeftOut)
        return {as_local(from_c_library.record), LocalFrom::CLibraryFit,
                why + "; fitted to the C library's offsets: " + from_c_library.how};

    Location record = make_blank();
    const std::int32_t offset = computer_offset_at(now);
    record.gmt_offset = static_cast<float>(offset / 3600.0);
    return {as_local(record), LocalFrom::CLibraryOffset,
            why + "; the C library's offsets " + from_c_library.how +
                "; taken as its offset now, GMT" + hours_text(offset) + ", no daylight saving"};
}

void set_default_local_source(DefaultLocalSource source) {
    installed_source() = std::move(source);
}

Location default_local_record() {
    if (const DefaultLocalSource& source = installed_source()) return source();
    return make_computer_local(ZoneSources::from_environment(), read_clock()).record;
}

}  // namespace chronomap::tzdb
