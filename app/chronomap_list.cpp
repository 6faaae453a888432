// chronomap-list: the local clock line, one line per place and the zone status
// line, as the main window shows them, or the same as one JSON object.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/list_tool/options.h"
#include "app/list_tool/places_file.h"
#include "app/list_tool/report.h"
#include "list/location_list.h"
#include "store/files.h"
#include "tzdb/computer_zone.h"
#include "tzdb/name_index.h"
#include "tzdb/place_zone.h"
#include "tzdb/zone_time.h"
#include "zone/alloc.h"
#include "zone/clock.h"

namespace {

using namespace chronomap;
using namespace chronomap::list_tool;

constexpr const char* kUsage =
    "usage: chronomap-list [--file FILE] [--json] [--at 'YYYY-MM-DD HH:MM']\n";

constexpr const char* kHelp =
    "usage: chronomap-list [--file FILE] [--json] [--at 'YYYY-MM-DD HH:MM']\n"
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
    "                each with name, clock, gmt_offset_hours, daylight_saving and\n"
    "                wall_time (2026-07-10T19:30)\n"
    "  --at 'YYYY-MM-DD HH:MM'\n"
    "                every place at that moment of the computer's clock, not now\n"
    "  --help        print this and exit\n"
    "\n"
    "Exit status: 0 when the clocks were printed, 1 when the places could not\n"
    "be loaded or printed or the file could not be read whole (what was read is\n"
    "printed), 2 for a wrong argument.\n";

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
// record is checked against.
[[nodiscard]] bool load_places(const std::string& path, const std::string& looked_for,
                               const ClockReading& now, Places& places) {
    const LoadResult loaded = load_locations(places.list, places.settings, places.local,
                                             &tzdb::default_local_record, path.c_str());
    if (!loaded.ok()) {
        std::fputs("Insufficient memory to load all locations\n", stderr);
        return false;
    }
    if (loaded.status == LoadStatus::absent)
        std::fprintf(stderr, "chronomap-list: %s; printing the defaults\n", looked_for.c_str());
    if (loaded.status == LoadStatus::not_read_whole) {
        const std::string shown = path.starts_with("./") ? path.substr(2) : path;
        std::fprintf(stderr, "chronomap-list: %s could not be read whole: %s\n", shown.c_str(),
                     loaded.reason().c_str());
        places.read_whole = false;
    }
    // Said against the computer's clock now, whatever moment is printed.
    const std::string disagreement = tzdb::local_zone_disagreement(*places.local, now);
    if (!disagreement.empty()) {
        // One write; stdio has no other use on the way to the clocks.
        const std::string line = "chronomap-list: " + disagreement + "\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
    }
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

// Straight to the descriptor: the texts come in large pieces already.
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
            ? "there is no file '" + path + "'"
            : std::string("neither ./") + kLocationsFile + " nor '" + path + "' exists";

    // One reading for every line, so no two lines straddle a minute.
    const ClockReading now = read_clock();
    Places places;
    if (!load_places(path, looked_for, now, places)) return 1;

    const ClockReading reading = options.at ? *options.at : now;
    const bool use_24_hour = places.settings.use_24_hour != 0;
    tzdb::ZoneCache zones(tzdb::system_zoneinfo_folder());
    const std::unique_ptr<tzdb::NameIndex> index = tzdb::NameIndex::open(tzdb::default_name_index_path());
    tzdb::PlaceZones place_zones(zones, index.get());
    if (index) place_zones.keep_in(tzdb::default_kept_fits_path(), reading.year);
    const tzdb::Standing local_standing = place_zones.classify(*places.local, reading.year);
    const tzdb::ShownClocks clocks(*places.local, local_standing, reading);
    const ExactTime exact{place_zones, clocks, reading.year};
    const bool written =
        options.json
            ? write_out(json_report(places.list, *places.local, use_24_hour, reading, &exact))
            : write_text_report(places.list, *places.local, use_24_hour, reading, write_out, &exact);
    place_zones.save();
    // The records go with the process, not one free at a time.
    std::exit(written && places.read_whole ? 0 : 1);
}
