// Makes the folders the benchmarks start the program in: places-N/ holds a
// chronomp.dat of N places taken from the shipped predefined table (every
// kind of daylight-saving rule it has) and a copy of predef.dat.
//
//   chronomap-bench-fixtures PREDEF_DAT OUT_DIR N...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "store/files.h"
#include "list/location_list.h"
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

int make_folder(const PredefinedTable& table, const char* predef, const std::string& dir, int n) {
    std::filesystem::create_directories(dir);
    LocationList list;
    for (int i = 0; i < n; ++i) {
        RecordPtr r = allocate_record();
        if (r == nullptr) return -1;
        *r = place(table, i, n);
        if (list.add(std::move(r)) < 0) return -1;
    }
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
    if (argc < 4) {
        std::fputs("usage: chronomap-bench-fixtures PREDEF_DAT OUT_DIR N...\n", stderr);
        return 2;
    }
    PredefinedTable table;
    if (!load_predefined(table, argv[1]).ok() || table.count() == 0) {
        std::fprintf(stderr, "chronomap-bench-fixtures: no records in %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (int k = 3; k < argc; ++k) {
        const int n = std::atoi(argv[k]);
        const std::string dir = std::string(argv[2]) + "/places-" + std::to_string(n);
        if (n < 0 || make_folder(table, argv[1], dir, n) != 0) {
            std::fprintf(stderr, "chronomap-bench-fixtures: cannot make %s\n", dir.c_str());
            status = 1;
        }
    }
    return status;
}
