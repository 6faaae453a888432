// chronomap-list: the local clock line, one line per place and the zone status
// line, as the main window shows them, or the same as one JSON object.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/list_tool/options.h"
#include "app/list_tool/places_file.h"
#include "app/list_tool/plan.h"
#include "app/list_tool/report.h"
#include "list/location_list.h"
#include "posix/mapped_file.h"
#include "store/files.h"
#include "tzdb/computer_zone.h"
#include "tzdb/local_follow.h"
#include "tzdb/name_index.h"
#include "tzdb/place_zone.h"
#include "tzdb/zone_time.h"
#include "zone/alloc.h"
#include "zone/clock.h"

namespace {

using namespace chronomap;
using namespace chronomap::list_tool;

constexpr const char* kUsage =
    "usage: chronomap-list [--file FILE] [--json] [--at MOMENT [--in PLACE]] [--hours N]\n";

constexpr const char* kHelp =
    "usage: chronomap-list [--file FILE] [--json] [--at MOMENT [--in PLACE]] [--hours N]\n"
    "\n"
    "Prints what the Chronomap window shows: the local clock line, then one line\n"
    "per place in list order (its name, a tab, its time and weekday), then the\n"
    "zone status line. Names are printed as UTF-8, control characters as '?'.\n"
    "\n"
    "The places come from ./chronomp.dat when there is one, else from\n"
    "${XDG_DATA_HOME:-$HOME/.local/share}/chronomap/chronomp.dat; with no such\n"
    "file it prints what a first start shows.\n"
    "\n"
    "  --file FILE   read the places from FILE\n"
    "  --json        print one JSON object: local_clock, zone_status and places,\n"
    "                each with name, clock, gmt_offset_hours (the standard\n"
    "                offset), daylight_saving, wall_time (2026-07-10T19:30),\n"
    "                utc_offset_hours and wall_time_offset (+09:30), the offset\n"
    "                of wall_time with daylight saving\n"
    "  --at MOMENT   every place at that moment instead of now: 'HH:MM' today,\n"
    "                'YYYY-MM-DD HH:MM', or 'DAY HH:MM' with DAY today, tomorrow\n"
    "                or a weekday (the next, today included); the hour may have\n"
    "                one digit. A time of the computer's clock unless --in\n"
    "  --in PLACE    the moment is a wall time there: a listed place (its name\n"
    "                begins with PLACE, as the window's type-ahead box finds it),\n"
    "                a place the Location dialog finds by that name, such as\n"
    "                Lyon, or a zone such as America/Los_Angeles. A time the place\n"
    "                skips is taken an hour on, one it shows twice the first time\n"
    "  --hours N     a grid of N hours from the moment (or now), one column per\n"
    "                place: * working hours (08:00 to 18:00), ~ the hour before\n"
    "                and the four after; with --json the same as data\n"
    "  --help        print this and exit\n"
    "\n"
    "Exit status: 0 when the clocks were printed, 1 when the places could not\n"
    "be loaded or printed or the file could not be read whole (what was read is\n"
    "printed), 2 for a wrong argument, moment or place.\n"
    "\n"
    "  chronomap-list --in 'San Francisco' --at 'Monday 9:00'\n"
    "                every place when it is 9:00 on Monday in San Francisco\n";

// The places file as said on stderr: ./chronomp.dat as chronomp.dat.
std::string shown_places_file(const std::string& path) {
    return shown_file_name(path.starts_with("./") ? std::string_view(path).substr(2) : path);
}

struct Places {
    LocationList list;
    Settings settings;
    RecordPtr local;
    bool read_whole = true;  // false: what was read is printed, then exit 1
};

// The one place the file is read. False (exit 1) when the places could not be
// loaded, with a line on stderr saying why; looked_for says which file was
// missing when there was none. A file not read whole still gives what was
// read, and a line on stderr. now is the computer's clock, which the Local
// record is checked against; the computer's zone is fitted through zones,
// which keeps the fit for the next run.
[[nodiscard]] bool load_places(const std::string& path, const std::string& looked_for,
                               const ClockReading& now, tzdb::PlaceZones& zones, Places& places) {
    bool made_local = false;
    const LoadResult loaded = load_locations(
        places.list, places.settings, places.local,
        [&made_local] {
            made_local = true;
            return tzdb::default_local_record();
        },
        // Mapped, not read into fresh memory: a 64 KiB list was 16 page
        // faults. The run is short, and a file cut meanwhile is told below.
        path.c_str(), LoadBy::mapping);
    if (!loaded.ok()) {
        std::fputs("Insufficient memory to load all locations\n", stderr);
        return false;
    }
    if (loaded.status == LoadStatus::absent)
        std::fprintf(stderr, "chronomap-list: %s; printing the defaults\n", looked_for.c_str());
    if (loaded.status == LoadStatus::not_read_whole) {
        std::fprintf(stderr, "chronomap-list: %s could not be read whole: %s\n",
                     shown_places_file(path).c_str(), loaded.reason().c_str());
        places.read_whole = false;
    }
    // What the window would do with the stored record, without its question
    // or its memory: a record it would ask about gives way to the computer's.
    // One write a line; stdio has no other use on the way to the clocks.
    auto say = [](const std::string& text) {
        const std::string line = "chronomap-list: " + text + "\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    };
    const tzdb::ComputerZoneNow zone = tzdb::computer_zone_now();
    tzdb::LocalCheck check;
    check.unreadable = zone.unreadable;
    if (!made_local)
        check = tzdb::check_local(tzdb::ZoneMoment::start, *places.local,
                                  tzdb::read_zone_memory(tzdb::zone_memory_path()), zone, now, false, &zones);
    if (!check.unreadable.empty()) say("this computer's zone is not followed: " + check.unreadable);
    if (check.choice == tzdb::LocalChoice::ask) say(check.set_aside);
    // Written only when a byte changes: the record lies in the file's
    // mapping, and a write copies its pages.
    if (check.choice != tzdb::LocalChoice::keep && std::memcmp(&check.fitted, places.local.get(), sizeof(Location)) != 0)
        *places.local = check.fitted;
    // Said against the computer's clock now, whatever moment is printed.
    const std::string disagreement = tzdb::local_zone_disagreement(*places.local, now);
    if (!disagreement.empty()) say(disagreement);
    return true;
}

const char* home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr ? user->pw_dir : nullptr;
}

bool exists_here(const char* name) {
    struct stat entry {};
    return ::lstat(name, &entry) == 0;
}

// The whole text in one write, straight to the descriptor.
[[nodiscard]] bool write_out(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            std::perror("chronomap-list: standard output");
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedArguments parsed =
        parse_arguments(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (!parsed.options) {
        std::fprintf(stderr, "chronomap-list: %s\n%s", parsed.error.c_str(), kUsage);
        return 2;
    }
    const Options& options = *parsed.options;
    if (options.help) return write_out(kHelp) ? 0 : 1;

    const char* const xdg_data_home = std::getenv("XDG_DATA_HOME");
    const std::string* const named = options.file ? &*options.file : nullptr;
    const std::string path =
        places_file(named, named == nullptr && exists_here(kLocationsFile), xdg_data_home,
                    named == nullptr ? home_folder() : nullptr);
    const std::string looked_for =
        named != nullptr || path.starts_with("./")
            ? "there is no file '" + shown_file_name(path) + "'"
            : std::string("neither ./") + kLocationsFile + " nor '" + shown_file_name(path) +
                  "' exists";

    // Before the C library's first local time, which a FIFO in the zone's
    // place would stall.
    (void)tzdb::guard_computer_zone();
    // One reading for every line, so no two lines straddle a minute.
    const ClockReading now = read_clock();
    tzdb::ZoneCache zones(tzdb::system_zoneinfo_folder());
    // Mapped only when what is kept from it will not do.
    const std::unique_ptr<tzdb::NameIndex> index =
        tzdb::NameIndex::open_when_asked(tzdb::default_name_index_path());
    tzdb::PlaceZones place_zones(zones, index.get());
    // Kept for this year: a moment asked for in another is worked out whole.
    if (index) place_zones.keep_in(tzdb::default_kept_fits_path(), now.year);
    Places places;
    if (!load_places(path, looked_for, now, place_zones, places)) return 1;

    ClockReading reading = now;
    std::optional<AskedMoment> asked;
    if (options.at) {
        std::optional<PlanPlace> place = computer_clock();
        if (options.in) {
            // Zone names are looked up where the C library looks.
            const tzdb::ZoneSources sources = tzdb::ZoneSources::from_environment();
            const int until_year = std::max(now.year, options.at->day.year) + 2;
            place = find_place(*options.in, places.list, *places.local, until_year,
                               sources.tzdir.empty() ? sources.zoneinfo : sources.tzdir);
            if (!place) {
                std::fprintf(stderr,
                             "chronomap-list: --in '%s' is no listed place, no place Chronomap "
                             "knows and no zone name such as America/Los_Angeles\n%s",
                             shown_file_name(*options.in).c_str(), kUsage);
                return 2;
            }
        }
        const Plan plan = plan_moment(*options.at, *place, now);
        reading = plan.reading;
        asked = AskedMoment{plan.wall, options.in ? place->name : "Local", plan.fit};
        if (const std::string note = fit_note(plan, *place); !note.empty())
            std::fprintf(stderr, "chronomap-list: %s\n", shown_file_name(note).c_str());
    }
    const AskedMoment* const moment = asked ? &*asked : nullptr;
    const Location& local = *places.local;
    const bool use_24_hour = places.settings.use_24_hour != 0;
    const tzdb::Standing local_standing = place_zones.classify(local, reading.year);
    const tzdb::ShownClocks clocks(local, local_standing, reading);
    const ExactTime exact{place_zones, clocks, reading.year};
    bool written = true;
    if (options.hours > 0)
        written = write_out(options.json ? json_grid_report(places.list, local, use_24_hour, reading,
                                                            options.hours, moment)
                                         : grid_report(places.list, local, use_24_hour, reading, options.hours));
    else if (options.json)
        written = write_out(json_report(places.list, local, use_24_hour, reading, moment, &exact));
    else
        // A long list goes out as it is laid out, never held whole.
        text_report(places.list, local, use_24_hour, reading, &exact,
                    [&written](std::string_view part) { written = written && write_out(part); });
    place_zones.save();
    // Last, as the file can be cut or written while the output waits on a
    // full pipe; a place not printed yet was read from it then.
    const char* const changed = posix::any_mapping_was_cut()        ? "it was cut short while it was read"
                                : posix::any_held_mapping_changed() ? "it was changed while it was read"
                                                                    : nullptr;
    if (changed != nullptr) {
        std::fprintf(stderr, "chronomap-list: %s could not be read whole: %s\n", shown_places_file(path).c_str(),
                     changed);
        places.read_whole = false;
    }
    // The records go with the process, not one free at a time: freeing 862 of
    // them made bench/run's run 1.03 of date's time (1.40 ms against 1.36);
    // ending here, 0.96 (1.21 against 1.30).
    std::exit(written && places.read_whole ? 0 : 1);
}
