// chronomp.dat as tests write it: the settings block, then whole records.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/files.h"
#include "zone/location.h"

namespace chronomap::testing_support {

// The records go in as given: a test decides whether a Local record ends the
// file, and may leave it out or put odd ones in front of it.
inline std::string locations_file(Settings settings, const std::vector<Location>& records) {
    std::string out(reinterpret_cast<const char*>(&settings), sizeof settings);
    for (const Location& r : records) out.append(reinterpret_cast<const char*>(&r), sizeof r);
    return out;
}

// The places, then the default Local record (GMT-5, North American rule), as
// a saved file ends.
inline std::vector<Location> with_default_local(std::vector<Location> places) {
    places.push_back(make_default_local());
    return places;
}

// Creates the file's folder when it has none yet.
inline void write_locations_file(const std::filesystem::path& file, Settings settings,
                                 const std::vector<Location>& records) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << locations_file(settings, records);
}

}  // namespace chronomap::testing_support
