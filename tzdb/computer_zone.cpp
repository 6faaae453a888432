/*
 * Finds the zone the computer's clock follows and turns it into a Local record, falling back in
 * steps when the zone's data cannot serve. ZoneSources says where to look; the path is read,
 * parsed and checked for damage, and the result is fitted to a record. That record is accepted
 * only if it agrees with the C library's local time; otherwise the C library's own offsets are
 * sampled and fitted, and last its present offset is taken. The guard holds process-wide state and
 * must run before anything else reads local time, since it may change TZ.
 */
#include "tzdb/computer_zone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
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

// One type, no transitions and no footer: offset 0 for all time.
TzData utc_zone() {
    TzData zone;
    zone.types.push_back({0, false});
    return zone;
}

// The sign is always printed, so callers can put the text straight after "GMT": 20700 seconds
// gives "+5.75" and -12600 gives "-3.50".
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

// If localtime_r fails, the result is midnight on 1 January 1970 at offset 0, so callers get a
// valid reading without a separate error path. Months count from 0, as in std::tm.
CLibraryTime c_library_time(std::int64_t utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm fields{};
    if (localtime_r(&t, &fields) == nullptr) return {ClockReading{1970, 0, 1, 0, 0, 0}, 0, false};
    return {ClockReading{fields.tm_year + 1900, fields.tm_mon, fields.tm_mday, fields.tm_hour,
                         fields.tm_min, fields.tm_sec},
            static_cast<std::int32_t>(fields.tm_gmtoff), fields.tm_isdst > 0};
}

// 43200 seconds moves midnight to noon, so any offset smaller than 12 hours leaves the local date
// on the 1st.
std::int64_t utc_noon(int year, chr::month month) {
    return chr::sys_seconds{chr::sys_days{chr::year{year} / month / 1}}.time_since_epoch().count() +
           43200;
}

const char* file_kind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

// lstat does not follow links, so a dangling link counts as existing. computer_zone then reports
// it as unreadable instead of treating the zone as absent.
bool exists(const std::string& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0;
}

// readlink cuts a long target off without an error, so a result that fills the buffer may be
// incomplete and gives an empty string. So does a path that is no link.
std::string link_target(const std::string& path) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
    return std::string(target, static_cast<std::size_t>(length));
}

// "Europe/Berlin" of ".../zoneinfo/Europe/Berlin" or ".../zoneinfo/posix/Europe/Berlin".
std::string name_under_zoneinfo(std::string_view path) {
    constexpr std::string_view kMark = "zoneinfo/";
    // The last mark counts, in case a folder higher up also ends in "zoneinfo".
    const std::size_t at = path.rfind(kMark);
    if (at == std::string_view::npos) return {};
    std::string_view name = path.substr(at + kMark.size());
    for (const std::string_view tree : {"posix/", "right/"})
        if (name.starts_with(tree)) name.remove_prefix(tree.size());
    return std::string(name);
}

// The environment is read once, on the first call. That has to happen before guard_computer_zone
// sets TZ, or the user's own value would be lost.
ComputerZoneGuard& guard_state() {
    static ComputerZoneGuard guard{ZoneSources::from_environment(), {}};
    return guard;
}

// True once guard_computer_zone has run. Until then a readable zone needs no set_clock_zone, since
// nothing of ours has changed it.
bool guarded = false;

// Two dates half a year apart catch a record with the wrong standard offset or with daylight
// saving missing, extra or in the wrong half of the year.
bool agrees_in_january_and_july(const Location& local, int year) {
    for (const chr::month month : {chr::January, chr::July}) {
        const CLibraryTime then = c_library_time(utc_noon(year, month));
        if (local_record_offset_at(local, then.reading) != then.offset) return false;
    }
    return true;
}

bool agrees_with_c_library(const Location& local, int year, const ClockReading& now) {
    return agrees_in_january_and_july(local, year) &&
           local_record_offset_at(local, now) == computer_offset_at(now);
}

// The C library's offsets through a year and a day either side, as zone data:
// sampled daily, each change found to the second. A change undone within the
// day goes unseen; no zone does that.
TzData c_library_zone(int year) {
    TzData zone;
    // Gives the index of the type with this offset and flag, adding it when new, so types holds no
    // duplicates.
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
    // The index is not needed here; the call makes the starting offset types[0], the type that
    // holds before the first transition.
    type_of(current);
    // At most one change a day is kept, so an odd C library cannot make this
    // loop run long.
    while (at < until && zone.times.size() < 1000) {
        const std::int64_t next = std::min(at + kDay, until);
        const CLibraryTime later = c_library_time(next);
        // Only the offset counts: a change of the daylight flag alone records no transition.
        if (later.offset == current.offset) {
            at = next;
            current = later;
            continue;
        }
        // Bisection: same keeps the current offset and changed has another one, until they are one
        // second apart. A gap of 86400 seconds takes at most 17 halvings, and changed is then the
        // first second of the new offset.
        std::int64_t same = at, changed = next;
        while (changed - same > 1) {
            const std::int64_t middle = same + (changed - same) / 2;
            (c_library_time(middle).offset == current.offset ? same : changed) = middle;
        }
        current = c_library_time(changed);
        zone.times.push_back(changed);
        zone.type_index.push_back(type_of(current));
        // Goes on from the change itself, not from the end of the day, so the next step covers a
        // full day after it. As changed is later than at, each round moves forward.
        at = changed;
    }
    return zone;
}

// The whole name field is cleared first, so no bytes of the former name remain and the five copied
// letters need no terminator of their own.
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

// A variable that is set but empty is kept as an empty string. For TZ this matters: unset means
// the localtime file, while empty means UTC.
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
    // Reads until a transfer of zero bytes marks the end. An error on the way discards what was
    // read, so callers never see part of a file.
    for (;;) {
        const posix::Transfer got = posix::read_all(opened.file.get(), buffer, sizeof buffer);
        if (!got.ok()) return std::nullopt;
        if (got.size == 0) return bytes;
        // The file may grow while it is read.
        if (bytes.size() + got.size > kMaxZoneFileSize) return std::nullopt;
        bytes.append(buffer, got.size);
    }
}

std::string zone_damage(const TzData& zone) {
    constexpr std::int64_t kMostOffset = 26 * 3600;
    std::int64_t until = year_start_utc(2038);
    constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max();
    // One second past the last explicit transition, so that this change is examined too. A
    // transition at the largest instant is used as it is, because adding one would overflow.
    if (!zone.times.empty()) until = std::max(until, zone.times.back() < kLast ? zone.times.back() + 1 : kLast);
    const OffsetHistory history = offset_history(zone, until);
    // Exactly 26 hours, 93600 seconds, still passes; 93601 does not.
    auto too_far = [](std::int32_t offset) {
        return offset > kMostOffset || offset < -kMostOffset;
    };
    if (too_far(history.initial)) return "an offset of GMT" + hours_text(history.initial);
    for (std::size_t k = 0; k < history.changes.size(); ++k) {
        const OffsetChange& change = history.changes[k];
        if (too_far(change.after)) return "an offset of GMT" + hours_text(change.after);
        // No zone has changed twice within days; a file that flips hourly is no zone.
        // In order, so only the end of the hour can pass the largest instant.
        if (k > 0) {
            // The first test keeps before + 3600 from overflowing in the second. A change exactly
            // 3600 seconds after the one before is refused; 3601 seconds passes.
            const std::int64_t before = history.changes[k - 1].at;
            if (before > kLast - 3600 || change.at <= before + 3600)
                return "offsets that change within an hour of each other";
        }
    }
    return {};
}

// Only forms the path and does not check that a file is there. TZ ":Europe/Berlin" without TZDIR
// gives "/usr/share/zoneinfo/Europe/Berlin", and a rule such as "EST5EDT" becomes a path in the
// same way. An absolute name is used as it stands.
std::string zone_file_path(const ZoneSources& sources) {
    if (!sources.tz) return sources.localtime;
    std::string_view name = *sources.tz;
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (name.empty()) return {};
    if (name.front() == '/') return std::string(name);
    return (sources.tzdir.empty() ? sources.zoneinfo : sources.tzdir) + "/" + std::string(name);
}

std::string unsafe_zone_source(const ZoneSources& sources) {
    const std::string path = zone_file_path(sources);
    struct stat entry {};
    // stat follows links, so it is the target's kind that decides. An empty path or a failing stat
    // gives no reason to hold the C library back.
    if (path.empty() || ::stat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode)) return {};
    return (sources.tz ? "TZ names " + path : path) + ", which is " + file_kind(entry.st_mode) +
           ", not a zone file";
}

// With TZ set, its text alone is the identity and no file is looked at. Otherwise the link's text
// shows that it was pointed elsewhere, and the stat values describe the file behind it, so one
// replaced or rewritten in place shows as well.
std::string zone_identity(const ZoneSources& sources) {
    if (sources.tz) return "TZ=" + *sources.tz;
    std::string identity = "localtime " + link_target(sources.localtime);
    struct stat entry {};
    if (::stat(sources.localtime.c_str(), &entry) != 0) return identity + " absent";
    char text[96];
    std::snprintf(text, sizeof text, " %ju:%ju %jd.%09ld", static_cast<std::uintmax_t>(entry.st_dev),
                  static_cast<std::uintmax_t>(entry.st_ino), static_cast<std::intmax_t>(entry.st_mtim.tv_sec),
                  static_cast<long>(entry.st_mtim.tv_nsec));
    return identity + text;
}

// Follows the same order as zone_file_path but yields a name. A localtime that is a plain file and
// no link gives an empty name, as does an absolute TZ path outside a zoneinfo folder.
std::string zone_name(const ZoneSources& sources) {
    if (!sources.tz) return name_under_zoneinfo(link_target(sources.localtime));
    std::string_view name = *sources.tz;
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (name.empty()) return "UTC";
    if (name.front() == '/') return name_under_zoneinfo(name);
    return std::string(name);
}

const ComputerZoneGuard& guard_computer_zone() {
    ComputerZoneGuard& guard = guard_state();
    // Taken before the reason is overwritten, so a zone that stays unsafe does not set UTC0 again
    // on each call.
    const bool was_unsafe = !guard.unsafe.empty();
    // Judges the sources kept from the start, not the present environment, where TZ may already be
    // our UTC0.
    guard.unsafe = unsafe_zone_source(guard.sources);
    if (!guard.unsafe.empty()) {
        guard.unsafe += "; the clocks show UTC";
        // UTC0 names no file, so the C library opens nothing to read it.
        if (!was_unsafe) set_clock_zone("UTC0");
    } else if (guarded) {
        // Back to the user's own TZ (or none), read again.
        set_clock_zone(guard.sources.tz ? guard.sources.tz->c_str() : nullptr);
    }
    // Set only at the end, so the first call with a usable zone leaves TZ untouched.
    guarded = true;
    return guard;
}

const ComputerZoneGuard& computer_zone_guard() {
    return guarded ? guard_state() : guard_computer_zone();
}

// Each outcome carries data that can be used, with UTC in place of a zone that failed. A file that
// is absent leaves why empty, while one that is present but unusable fills it; the branches below
// rest on that difference.
ComputerZone computer_zone(const ZoneSources& sources) {
    // nullopt and why, or the data.
    auto zone_file = [](const std::string& path, std::string& why) -> std::optional<TzData> {
        const std::optional<std::string> bytes = read_zone_file(path);
        if (!bytes) {
            if (exists(path)) why = path + " could not be read as a zone file";
            return std::nullopt;
        }
        TzifResult parsed = parse_tzif(*bytes);
        if (!parsed) {
            why = path + ": " + parsed.message;
            return std::nullopt;
        }
        if (const std::string damage = zone_damage(*parsed.data); !damage.empty()) {
            why = path + " is damaged: " + damage;
            return std::nullopt;
        }
        return std::move(*parsed.data);
    };
    std::string why;
    if (!sources.tz) {
        if (std::optional<TzData> zone = zone_file(sources.localtime, why))
            return {std::move(*zone), sources.localtime, {}};
        if (why.empty()) return {utc_zone(), "UTC, as there is no " + sources.localtime, {}};
        return {utc_zone(), "UTC, as " + why, why};
    }
    std::string_view name = *sources.tz;
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (name.empty()) return {utc_zone(), "UTC, as TZ is empty", {}};
    // A file is tried before a rule, so a name that is both is read as a file. The rule is tried
    // only when nothing exists at the path; a broken file there ends in UTC with its reason.
    const std::string path = zone_file_path(sources);
    if (std::optional<TzData> zone = zone_file(path, why)) return {std::move(*zone), path, {}};
    if (!why.empty()) return {utc_zone(), "UTC, as " + why, why};
    if (std::optional<PosixTz> rule = parse_posix_tz(name)) {
        TzData zone;
        // With no explicit transitions, the standard offset is types[0] and later changes can come
        // only from the rule.
        zone.types.push_back({rule->std_offset, false});
        zone.footer = std::string(name);
        zone.rule = rule;
        // A rule can also give offsets too far from UTC or changes too close together, so it
        // passes the same check as a file.
        if (const std::string damage = zone_damage(zone); !damage.empty())
            return {utc_zone(), "UTC, as the TZ rule gives " + damage, "TZ gives " + damage};
        return {std::move(zone), "the TZ rule " + std::string(name), {}};
    }
    // glibc's clock shows UTC for it, and so may ours.
    return {utc_zone(), "UTC, as TZ " + std::string(name) + " names no zone file and no rule", {}};
}

// Without an offset of its own, the reading goes through mktime as local time to find its instant,
// and the offset in effect there is returned. std::tm counts years from 1900, and the reading's
// month already starts at 0 as tm_mon does.
std::int32_t computer_offset_at(const ClockReading& reading) {
    if (reading.utc_offset != kOffsetUnknown) return reading.utc_offset;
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

// The record serves as both place and computer, so the difference between computer time and GMT is
// its own offset: 14:00 against 12:00 gives 7200.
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

// The year is held to 1900..9999, the same range make_computer_local fits in, so both judge a far
// year alike.
bool gives_computer_offsets_in_year(const Location& local, int year) {
    return agrees_in_january_and_july(local, std::clamp(year, 1900, 9999));
}

bool gives_computer_offsets(const Location& local, const ClockReading& now) {
    return agrees_with_c_library(local, std::clamp(now.year, 1900, 9999), now);
}

// Compares only what the chosen settings use. Without daylight saving the method and dates are
// ignored, so leftovers in those fields do not make two records differ; with it, the dates are
// decoded by the method both share.
bool same_clock_fields(const Location& a, const Location& b) {
    if (!(a.gmt_offset == b.gmt_offset) || (a.observes_dst != 0) != (b.observes_dst != 0))
        return false;
    if (a.observes_dst == 0) return true;
    if (a.dst_method != b.dst_method) return false;
    if (a.dst_method == kMethodFixed) {
        auto same = [](const FixedDate& x, const FixedDate& y) {
            return x.month == y.month && x.day == y.day;
        };
        return same(get_fixed_date(a.dst_start), get_fixed_date(b.dst_start)) &&
               same(get_fixed_date(a.dst_end), get_fixed_date(b.dst_end));
    }
    return get_rule_date(a.dst_start) == get_rule_date(b.dst_start) &&
           get_rule_date(a.dst_end) == get_rule_date(b.dst_end);
}

// An empty result also covers a path with no regular file behind it, and make_computer_local then
// neither looks up nor keeps a record.
std::string zone_file_stamp(const ZoneSources& sources) {
    const std::string path = zone_file_path(sources);
    struct stat entry {};
    if (path.empty() || ::stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return {};
    // The change time too: a file rewritten in place may keep its size and
    // be given back its modification time.
    return path + " " + posix::file_stamp(entry) + " " + std::to_string(entry.st_ctim.tv_sec) + "." +
           std::to_string(entry.st_ctim.tv_nsec);
}

DefaultLocal make_computer_local(const ZoneSources& sources, const ClockReading& now,
                                 ComputerZoneKeeper* keeper) {
    // A clock set to a far year still gets a record; the calendar's range
    // and the fit's 28 years must stay inside chrono's years.
    const int year = std::clamp(now.year, 1900, 9999);
    // Taken before the file is read: one replaced meanwhile is kept under
    // the stamp of the one before, which no later run finds.
    const std::string stamp = keeper != nullptr ? zone_file_stamp(sources) : std::string();
    // A kept record passed the January and July checks before it was kept, so only its offset at
    // the present reading is tested again. If that differs, the zone is read afresh.
    if (!stamp.empty())
        if (std::optional<DefaultLocal> kept = keeper->made_from(stamp, year);
            kept && local_record_offset_at(kept->record, now) == computer_offset_at(now))
            return std::move(*kept);
    const ComputerZone zone = computer_zone(sources);
    const ZoneFit fitted = keeper != nullptr ? keeper->computer_fit(zone.data, year)
                                             : fit_record(zone.data, year, OffsetRange::Any);
    // The status is tested first, so the record of a fit that was left out is never compared or
    // used.
    if (fitted.status != FitStatus::LeftOut && agrees_with_c_library(fitted.record, year, now)) {
        DefaultLocal made{as_local(fitted.record), LocalFrom::ZoneData,
                          "fitted to " + zone.from + ": " + fitted.how, zone.unreadable};
        // Only this path keeps its result. A record made from UTC in place of an unreadable file
        // is not kept, nor are the fallbacks below, so those are worked out anew each time.
        if (!stamp.empty() && zone.unreadable.empty()) keeper->keep_made(stamp, year, made);
        return made;
    }

    const std::string why = fitted.status == FitStatus::LeftOut
                                ? zone.from + " " + fitted.how
                                : zone.from + " disagrees with the C library's local time";
    // Samples the C library itself, so this works even when the zone's data was unusable or
    // disagreed. The result carries the reason the first fit was refused.
    const ZoneFit from_c_library = fit_record(c_library_zone(year), year, OffsetRange::Any);
    if (from_c_library.status != FitStatus::LeftOut)
        return {as_local(from_c_library.record), LocalFrom::CLibraryFit,
                why + "; fitted to the C library's offsets: " + from_c_library.how, zone.unreadable};

    // The last resort holds for the present offset only. The field is in hours, so 20700 seconds
    // becomes 5.75; dividing by 3600.0 keeps the fraction.
    Location record = make_blank();
    const std::int32_t offset = computer_offset_at(now);
    record.gmt_offset = static_cast<float>(offset / 3600.0);
    return {as_local(record), LocalFrom::CLibraryOffset,
            why + "; the C library's offsets " + from_c_library.how +
                "; taken as its offset now, GMT" + hours_text(offset) + ", no daylight saving",
            zone.unreadable};
}

void set_default_local_source(DefaultLocalSource source) {
    installed_source() = std::move(source);
}

// An installed source wins outright. Otherwise the environment is read as it is now, not as the
// guard kept it, and with no keeper the record is made anew on every call.
Location default_local_record() {
    if (const DefaultLocalSource& source = installed_source()) return source();
    return make_computer_local(ZoneSources::from_environment(), read_clock()).record;
}

}  // namespace chronomap::tzdb
