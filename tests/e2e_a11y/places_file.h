// The locations file the end-to-end tests here start with.
#pragma once

#include <filesystem>
#include <fstream>
#include <vector>

#include "store/files.h"
#include "tests/support/places.h"
#include "zone/location.h"

namespace chronomap::testing_support {

// Settings all 0, the places, then the default Local record (GMT-5, North
// American rule).
inline void write_places_file(const std::filesystem::path& file, const std::vector<Location>& places) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const Settings settings{};
    out.write(reinterpret_cast<const char*>(&settings), sizeof settings);
    for (const Location& r : places) out.write(reinterpret_cast<const char*>(&r), sizeof r);
    const Location local = make_default_local();
    out.write(reinterpret_cast<const char*>(&local), sizeof local);
}

}  // namespace chronomap::testing_support
