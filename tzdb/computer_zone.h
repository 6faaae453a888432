// The computer's own zone, as the C library's local time follows it, and the
// default Local record made for it. The clock is read through the C library's
// local time, so the record must describe that zone and no other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tzdb/fit.h"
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
    // Why the zone is not to be followed: the file there is no zone file or
    // is damaged. Empty when it was read (the UTC glibc takes for an absent
    // /etc/localtime, an empty TZ or one that names nothing is read too).
    std::string unreadable;
};

// Why a zone's data cannot be what a computer's clock follows: offsets that
// change within an hour of each other (through 2037, or its last change), or
// that lie beyond 26 hours from UTC. Empty when it can be.
[[nodiscard]] std::string zone_damage(const TzData& zone);

// The file the C library would open for these sources: /etc/localtime with
// TZ unset, else the zone file TZ names (empty for an empty TZ).
[[nodiscard]] std::string zone_file_path(const ZoneSources& sources);

// Why the C library must not read what the sources name: something other
// than a regular file (a FIFO would stall its first local time). Empty when
// it may; an absent file is left to it.
[[nodiscard]] std::string unsafe_zone_source(const ZoneSources& sources);

// What tells one computer zone from another: the TZ string, or the target,
// device, inode and modification time of /etc/localtime. A zone changes when
// this changes, never because an offset differs.
[[nodiscard]] std::string zone_identity(const ZoneSources& sources);

// The zone's name for a person: "America/Los_Angeles" for a link into the
// zoneinfo or TZ naming it, the rule for a TZ rule; empty when there is none.
[[nodiscard]] std::string zone_name(const ZoneSources& sources);

// The computer's zone as this process found it: the sources from the
// environment before anything of ours changed TZ, and why the C library has
// been given UTC instead (empty when it reads them itself).
struct ComputerZoneGuard {
    ZoneSources sources;
    std::string unsafe;
};

// Before anything reads local time: when what TZ or /etc/localtime names is
// no regular file, TZ becomes UTC0 for this process and the reason is kept.
// Called again (with TZ unset) after /etc/localtime changed: it re-reads the
// zone (tzset) the same way, or goes back to it once it is safe again.
const ComputerZoneGuard& guard_computer_zone();
// The state the last guard left (the first call guards).
[[nodiscard]] const ComputerZoneGuard& computer_zone_guard();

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
    std::string unreadable;  // ComputerZone::unreadable of the zone fitted
};

// The default Local record for the computer's zone in the reading's year.
// The zone data's fit is kept only if it gives the C library's offset on
// 1 January, on 1 July and at the reading; otherwise the C library's own
// offsets through the year are fitted (standard time the smaller of January's
// and July's, daylight saving from the days its offset changes); a zone no
// record can hold gets the offset at the reading. Offsets are never clamped.
// A program that starts for one look keeps between runs what making the
// record costs: fitting takes most of a millisecond, and reading and checking
// the zone file a tenth of one.
class ComputerZoneKeeper {
public:
    // The zone's fit over any offset, as fit_record gives it.
    [[nodiscard]] virtual ZoneFit computer_fit(const TzData& zone, int year) = 0;
    // The record made from the zone's data in that year when the zone file had
    // this stamp (zone_file_stamp), if kept.
    [[nodiscard]] virtual std::optional<DefaultLocal> made_from(std::string_view stamp, int year) const = 0;
    virtual void keep_made(std::string_view stamp, int year, const DefaultLocal& made) = 0;

protected:
    ~ComputerZoneKeeper() = default;
};

// Without a keeper, the zone is read, checked and fitted anew. With one, a
// record made from the zone's data is kept by the zone file's stamp, and
// taken again while the file keeps it and the record gives the C library's
// offset at the reading.
[[nodiscard]] DefaultLocal make_computer_local(const ZoneSources& sources,
                                               const ClockReading& now,
                                               ComputerZoneKeeper* keeper = nullptr);

// What tells the zone file the C library reads for these sources from one
// put in its place or changed since: empty when TZ names no file.
[[nodiscard]] std::string zone_file_stamp(const ZoneSources& sources);

// The C library's offset from UTC, in seconds, at the moment a reading of
// its local time shows: the reading's own when it carries one, as a wall time
// in the repeated hour of a change names two moments.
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

// Whether a Local record gives the C library's offset at noon UTC on
// 1 January and 1 July of the reading's year and at the reading itself.
[[nodiscard]] bool gives_computer_offsets(const Location& local, const ClockReading& now);
// The same on 1 January and 1 July alone: what holds also in the hours a
// record's midnight switch differs from the zone's own.
[[nodiscard]] bool gives_computer_offsets_in_year(const Location& local, int year);

// Whether two records show the same clocks: equal but for the name, the
// local flag and bytes no clock reads.
[[nodiscard]] bool same_clock_fields(const Location& a, const Location& b);

// What the program uses when it needs a default Local record: the computer's
// zone from the environment, at the clock's reading now, unless a test has
// put in a source of its own (computer_zone_testing.h).
[[nodiscard]] Location default_local_record();

}  // namespace chronomap::tzdb
