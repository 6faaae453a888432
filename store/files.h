// chronomp.dat (settings, places, Local record) and predef.dat.
#pragma once

#include <cstdint>

#include "store/location_sink.h"
#include "zone/location.h"

namespace chronomap {

inline constexpr const char* kLocationsFile = "chronomp.dat";
inline constexpr const char* kPredefinedFile = "predef.dat";
constexpr int kMaxPredefined = 862;

struct Settings {
    std::int16_t keep_on_top = 0;
    std::int16_t use_24_hour = 0;
};
static_assert(sizeof(Settings) == 4);

struct PredefinedTable {
    Location* records = nullptr;  // from allocate_records; owned
    std::int16_t count = 0;
};

// Reads the locations file into settings, list and local (which receives an
// owned record from allocate_record, a copy of default_local when the file
// has none; a record local already held is released first). Records are taken
// as stored, unchecked; the last Local record of the file wins. 0 on success
// (a missing file included), -1 when memory runs out; then what was added
// stays in the list and local may already be set.
int load_locations(LocationSink& list, Settings& settings, Location*& local,
                   const Location& default_local, const char* path = kLocationsFile);

// Every whole record from offset 0, at most kMaxPredefined; trailing bytes are
// ignored. 0 on success (a missing file or one without a whole record gives an
// empty table), -1 when memory runs out (the table is then empty).
int load_predefined(PredefinedTable& table, const char* path = kPredefinedFile);
void free_predefined(PredefinedTable& table);

// Writes settings, every list record in list order, then local (if any), to a
// new file that replaces the old one only when complete. 0 on success, -1 on
// any failure, the old file then untouched. A symbolic link stays a link (its
// target is replaced) and the old file's permission bits are kept. Where the
// folder allows no new file a writable file is rewritten in place; only then
// can a failure leave it part-written. A read-only file is not replaced.
int save_locations(const LocationSink& list, const Settings& settings,
                   const Location* local, const char* path = kLocationsFile);

// The predefined-locations file: whole records, then a 4-byte little-endian
// count; written as save_locations writes. 0 or -1.
int write_predefined(const Location* records, int count, const char* path);

}  // namespace chronomap
