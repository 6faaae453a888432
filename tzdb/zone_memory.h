// What the program remembers about the computer's zone between runs, outside
// chronomp.dat: the zone it last followed with the record fitted to it, and
// the records the user chose to keep although they disagree with a zone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "zone/location.h"

namespace chronomap::tzdb {

struct KeptPair {
    Location record{};
    std::string zone;  // a zone_identity
};

struct ZoneMemory {
    std::string followed;           // the zone_identity last followed; empty for none
    std::optional<Location> fit;    // this year's fit of it when it was followed
    std::vector<KeptPair> kept;     // oldest first

    [[nodiscard]] bool keeps(const Location& record, const std::string& zone) const;
    // The zone is followed from now on, with its fit.
    void follow(const std::string& zone, const Location& fitted);
    // The record is kept while the computer is in this zone.
    void keep(const Location& record, const std::string& zone);
    // The record agrees with the computer again: no pair of it is kept.
    void forget(const Location& record);

    friend bool operator==(const ZoneMemory& a, const ZoneMemory& b);
};

// Only the most recent pairs are kept; a list grows by one each time the
// user says No in another zone.
constexpr std::size_t kMaxKeptPairs = 32;

// ${XDG_CONFIG_HOME:-$HOME/.config}/chronomap/local-zone; a relative
// XDG_CONFIG_HOME is ignored. Empty when there is no home to put it in.
[[nodiscard]] std::string zone_memory_path(const char* xdg_config_home, const char* home);
// From the environment (HOME, else the user database).
[[nodiscard]] std::string zone_memory_path();

// A missing, unreadable or damaged file is an empty memory.
[[nodiscard]] ZoneMemory read_zone_memory(const std::string& path);

// Written whole beside the old file and renamed over it, so a crash leaves
// the old memory or the new one; the folder is made when missing. 0, or the
// errno of the step that failed.
int write_zone_memory(const std::string& path, const ZoneMemory& memory);

}  // namespace chronomap::tzdb
