// The computer's own zone, as the C library's local time follows it, and the
// default Local record made for it. The clock is read through the C library's
// local time, so the record must describe that zone and no other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tzdb/tzif.h"
#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap::tzdb {

// Where the C library looks for its zone; tests point the paths at fixtures.
struct ZoneSources {
    std::optional<std::string> tz;  // the TZ variable; nullopt when unset
    std::string tzdir;              // the TZDIR variable; empty means zoneinfo
    std::string zoneinfo = "/usr/share/zoneinfo";
    std::string localtime = "/etc/localtime";

    [[nodiscard]] static ZoneSources from_environment();
};

// Zone files are a few kilobytes; anything larger is not one.
constexpr std::size_t kMaxZoneFileSize = 1 << 20;

// A whole regular file of at most kMaxZoneFileSize bytes, opened without
// blocking (a FIFO or a device in its place gives nullopt at once).
[[nodiscard]] std::optional<std::string> read_zone_file(const std::string& path);

struct ComputerZone {
    TzData data;
    std::string from;  // for a person: the file read, the TZ rule, or why UTC
};

// The zone glibc takes for these sources: with TZ unset, the file at
// localtime; otherwise TZ without a leading ':' names a TZif file (a relative
// name under TZDIR, else zoneinfo), else is read as a POSIX rule; an empty TZ,
// or one that is neither, is UTC. So is a localtime that is no zone file.
[[nodiscard]] ComputerZone computer_zone(const ZoneSources& sources);

enum class LocalFrom {
    ZoneData,        // the zone's data, fitted, agrees with the C library
    CLibraryFit,     // fitted to the C library's offsets through the year
    CLibraryOffset,  // the C library's offset at the reading, no daylight saving
};

struct DefaultLocal {
    Location record{};  // named "Local", is_local 1
    LocalFrom from = LocalFrom::CLibraryOffset;
    std::string how;    // for a person: what was fitted and why
};

// The default Local record for the computer's zone in the reading's year.
// The zone data's fit is kept only if it gives the C library's offset on
// 1 January, on 1 July and at the reading; otherwise the C library's own
// offsets through the year are fitted (standard time the smaller of January's
// and July's, daylight saving from the days its offset changes); a zone no
// record can hold gets the offset at the reading. Offsets are never clamped.
[[nodiscard]] DefaultLocal make_computer_local(const ZoneSources& sources,
                                               const ClockReading& now);

// The C library's offset from UTC, in seconds, at the moment a reading of
// its local time shows.
[[nodiscard]] std::int32_t computer_offset_at(const ClockReading& reading);

// The offset the clocks take from a Local record at a reading, its daylight
// saving included.
[[nodiscard]] std::int64_t local_record_offset_at(const Location& local,
                                                  const ClockReading& reading);

// "This computer's clock is at GMT+1.00; Edit > Local Time Zone sets where it
// is" when the Local record's offset at the reading is not the computer's;
// empty when they agree.
[[nodiscard]] std::string local_zone_disagreement(const Location& local,
                                                  const ClockReading& reading);

// What the program uses when it needs a default Local record: the computer's
// zone from the environment, at the clock's reading now, unless a test has
// put in a source of its own (computer_zone_testing.h).
[[nodiscard]] Location default_local_record();

}  // namespace chronomap::tzdb
