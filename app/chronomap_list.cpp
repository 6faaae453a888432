// chronomap-list: the local clock line, one line per place and the zone status
// line, as the main window shows them, from chronomp.dat in the working folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "store/files.h"
#include "list/location_list.h"
#include "zone/alloc.h"
#include "zone/clock_text.h"
#include "text/cp1252.h"

namespace {

constexpr const char* kUsage = "usage: chronomap-list [--help]\n";

constexpr const char* kHelp =
    "usage: chronomap-list [--help]\n"
    "\n"
    "Prints what the Chronomap window shows, from chronomp.dat in the working\n"
    "directory and the computer clock: the local clock line, then one line per\n"
    "location in list order (its name, a tab, its time and weekday), then the\n"
    "zone status line. Names are printed as UTF-8.\n"
    "\n"
    "Exit status: 0 when the lines were printed, 1 when the locations could not\n"
    "be loaded or printed, 2 for a wrong argument.\n";

int print_lines() {
    using namespace chronomap;
    LocationList list;
    Settings settings;
    RecordPtr local;
    const LoadResult loaded = load_locations(list, settings, local);
    if (!loaded.ok()) {
        std::fputs("Insufficient memory to load all locations\n", stderr);
        return 1;
    }

    char text[kStatusTextSize > kClockTextSize ? kStatusTextSize : kClockTextSize];
    local_clock_text(*local, settings.use_24_hour, text, sizeof text);
    std::printf("%s\n", text);
    for (int i = 0; i < list.count(); ++i) {
        const Location& place = *list.at(i);
        clock_text(place, *local, settings.use_24_hour, text, sizeof text);
        const std::string name = cp1252_to_utf8(std::string_view(place.name, name_length(place)));
        std::printf("%s\t%s\n", name.c_str(), text);
    }
    zone_status_text(*local, settings.use_24_hour, text, sizeof text);
    std::printf("%s\n", text);

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("chronomap-list: standard output");
        return 1;
    }
    // What was read is printed; what was not is no success.
    if (loaded.status == LoadStatus::not_read_whole) {
        std::fprintf(stderr, "chronomap-list: %s could not be read whole: %s\n", kLocationsFile,
                     loaded.reason().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "chronomap-list: unknown argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }
    return print_lines();
}
