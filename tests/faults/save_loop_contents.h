// The two lists save_loop saves in turn, and the file each must give. They
// differ in length and in every record, so a torn file matches neither.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/files.h"
#include "zone/location.h"
#include "tests/support/places.h"

namespace chronomap::save_loop {

using testing_support::local_place;
using testing_support::place;

struct Contents {
    Settings settings;
    std::vector<Location> places;  // already in list order
    Location local;
};

inline Contents contents(int which) {
    Contents c{};
    if (which == 0) {
        c.settings = {0, 1};
        for (int i = 0; i < 40; ++i) c.places.push_back(place("Alpha " + std::to_string(100 + i), 1));
        c.local = local_place("Here", -5);
    } else {
        c.settings = {1, 0};
        for (int i = 0; i < 120; ++i) c.places.push_back(place("Bravo " + std::to_string(100 + i), 2));
        c.local = local_place("There", 9.5f);
    }
    return c;
}

inline std::string file_of(const Contents& c) {
    std::string out(reinterpret_cast<const char*>(&c.settings), sizeof c.settings);
    for (const Location& r : c.places) out.append(reinterpret_cast<const char*>(&r), sizeof r);
    out.append(reinterpret_cast<const char*>(&c.local), sizeof c.local);
    return out;
}

}  // namespace chronomap::save_loop
