// Makes the folders the benchmarks start the program in: places-N/ holds a
// chronomp.dat of N places taken from the shipped predefined table (every
// kind of daylight-saving rule it has) and a copy of predef.dat. Given the
// table's report (which zone each name was made from), places-N/tzlist also
// names the zones of the same N places, one a line as TZ "Name", for the
// world clocks the program is measured against.
//
//   chronomap-bench-fixtures PREDEF_DAT OUT_DIR [--zones REPORT] N...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "list/location_list.h"
#include "store/files.h"
#include "text/cp1252.h"
#include "zone/alloc.h"

namespace {

using namespace chronomap;

// Central European time, so a ten-day run from late March sees the local
// clock itself change as well as the places.
Location european_local() {
    Location local = make_default_local();
    local.gmt_offset = 1.0F;
    local.observes_dst = 1;
    local.dst_method = kMethodEuropean;
    apply_preset(kMethodEuropean, local.dst_start, local.dst_end);
    return local;
}

// Record i of n: spread evenly over the table, and once the table is used up,
// the same places again under numbered names so that every name differs.
Location place(const PredefinedTable& table, int i, int n) {
    const int size = table.count();
    Location r = table.records()[n <= size ? static_cast<long>(i) * size / n : i % size];
    r.is_local = 0;
    const int round = i / size;
    if (n > size && round > 0) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %d", round + 1);
        const std::size_t keep =
            std::min(name_length(r), static_cast<std::size_t>(kNameMaxChars) - std::strlen(suffix));
        std::memcpy(r.name + keep, suffix, std::strlen(suffix) + 1);
    }
    return r;
}

// Zone of each place name (UTF-8), read from the report's lines
//   Zone/Name: ...
//       names: "Name" "Other name"
using Zones = std::map<std::string, std::string>;

Zones read_zones(const char* report) {
    Zones zones;
    std::ifstream in(report);
    std::string line;
    std::string zone;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ') {
            const std::size_t colon = line.find(':');
            zone = colon != std::string::npos && line.find('/') < colon ? line.substr(0, colon) : "";
            continue;
        }
        const std::size_t names = line.find("names:");
        if (zone.empty() || names == std::string::npos) continue;
        for (std::size_t at = line.find('"', names); at != std::string::npos;) {
            const std::size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            zones.emplace(line.substr(at + 1, end - at - 1), zone);
            at = line.find('"', end + 1);
        }
    }
    return zones;
}

// The places in list order, as TZ "Name" lines; false when a place's zone is
// not in the report.
bool write_tzlist(const LocationList& list, const Zones& zones, const std::string& path) {
    std::ofstream out(path);
    for (int i = 0; i < list.count(); ++i) {
        const Location& r = *list.at(i);
        const std::string name = cp1252_to_utf8(std::string_view(r.name, name_length(r)));
        const auto zone = zones.find(name);
        if (zone == zones.end()) {
            std::fprintf(stderr, "chronomap-bench-fixtures: no zone for %s\n", name.c_str());
            return false;
        }
        out << zone->second << " \"" << name << "\"\n";
    }
    return static_cast<bool>(out.flush());
}

int make_folder(const PredefinedTable& table, const char* predef, const Zones* zones,
                const std::string& dir, int n) {
    std::filesystem::create_directories(dir);
    LocationList list;
    for (int i = 0; i < n; ++i) {
        RecordPtr r = allocate_record();
        if (r == nullptr) return -1;
        *r = place(table, i, n);
        if (list.add(std::move(r)) < 0) return -1;
    }
    // Past the table's size the names are numbered and name no zone.
    if (zones != nullptr && n <= table.count() && !write_tzlist(list, *zones, dir + "/tzlist"))
        return -1;
    const Location local = european_local();
    if (!save_locations(list, Settings{}, &local, (dir + "/" + kLocationsFile).c_str()).ok())
        return -1;
    std::error_code error;
    std::filesystem::copy_file(predef, dir + "/" + kPredefinedFile,
                               std::filesystem::copy_options::overwrite_existing, error);
    return error ? -1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 3;
    Zones zones;
    const bool with_zones = argc > 4 && std::strcmp(argv[3], "--zones") == 0;
    if (with_zones) {
        zones = read_zones(argv[4]);
        first = 5;
    }
    if (argc <= first || (with_zones && zones.empty())) {
        std::fputs("usage: chronomap-bench-fixtures PREDEF_DAT OUT_DIR [--zones REPORT] N...\n",
                   stderr);
        return 2;
    }
    PredefinedTable table;
    if (!load_predefined(table, argv[1]).ok() || table.count() == 0) {
        std::fprintf(stderr, "chronomap-bench-fixtures: no records in %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (int k = first; k < argc; ++k) {
        const int n = std::atoi(argv[k]);
        const std::string dir = std::string(argv[2]) + "/places-" + std::to_string(n);
        if (n < 0 || make_folder(table, argv[1], with_zones ? &zones : nullptr, dir, n) != 0) {
            std::fprintf(stderr, "chronomap-bench-fixtures: cannot make %s\n", dir.c_str());
            status = 1;
        }
    }
    return status;
}
