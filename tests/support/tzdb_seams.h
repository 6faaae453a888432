// The default Local record's source through the guard.
#pragma once

#include <utility>

#include "tests/support/seams.h"
#include "tzdb/computer_zone_testing.h"

namespace chronomap::testing_support {

// Empty: the computer's zone.
inline void default_local(Seams& seams, tzdb::DefaultLocalSource source) {
    seams.on_end(Seams::kDefaultLocal, [] { tzdb::set_default_local_source(nullptr); });
    tzdb::set_default_local_source(std::move(source));
}

}  // namespace chronomap::testing_support
