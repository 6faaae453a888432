// The default Local record's source through the guard.
#pragma once

#include <utility>

#include "tests/support/seams.h"
#include "tzdb/computer_zone_testing.h"
#include "tzdb/local_follow_testing.h"

namespace chronomap::testing_support {

// Empty: the computer's zone.
inline void default_local(Seams& seams, tzdb::DefaultLocalSource source) {
    seams.on_end(Seams::kDefaultLocal, [] { tzdb::set_default_local_source(nullptr); });
    tzdb::set_default_local_source(std::move(source));
}

// The computer's zone as the Local record follows it; empty: the real one.
inline void computer_zone(Seams& seams, tzdb::ComputerZoneSource source) {
    seams.on_end(Seams::kComputerZone, [] { tzdb::set_computer_zone_source(nullptr); });
    tzdb::set_computer_zone_source(std::move(source));
}

}  // namespace chronomap::testing_support
