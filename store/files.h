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
// owned record from allocate_record, the default Local record when the file
// has none). 0 on success (a missing file included), -1 when memory runs out;
// then what was added stays in the list and local may already be set.
int load_locations(LocationSink& list, Settings& settings, Location*& local,
                   const char* path = kLocationsFile);

// 0 on success (a missing file gives an empty table), -1 when memory runs out.
int load_predefined(PredefinedTable& table, const char* path = kPredefinedFile);
void free_predefined(PredefinedTable& table);

// Writes settings, every list record in list order, then local (if any), to a
// new file that replaces the old one only when complete. 0 on success, -1 on
// any failure, the old file then untouched.
int save_locations(const LocationSink& list, const Settings& settings,
                   const Location* local, const char* path = kLocationsFile);

// The predefined-locations file: whole records, then a 4-byte count.
int write_predefined(const Location* records, int count, const char* path);

}  // namespace chronomap
