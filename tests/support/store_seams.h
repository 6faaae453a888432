// The store's seams through the guard: reads of data files and the steps of
// writing them.
#pragma once

#include "store/read_testing.h"
#include "store/write_testing.h"
#include "tests/support/seams.h"

namespace chronomap::testing_support {

// Reads and write steps counted from now.
inline void count_file_steps(Seams& seams) {
    seams.on_end(Seams::kFiles, [] { store_testing::reset(); });
    store_testing::reset();
}
inline void fail_read_at(Seams& seams, long k) {
    seams.on_end(Seams::kFiles, [] { store_testing::reset(); });
    store_testing::fail_read_at(k);
}
inline void fail_write_step_at(Seams& seams, long k) {
    seams.on_end(Seams::kFiles, [] { store_testing::reset(); });
    store_testing::fail_step_at(k);
}
inline void fail_write_steps_from(Seams& seams, long k) {
    seams.on_end(Seams::kFiles, [] { store_testing::reset(); });
    store_testing::fail_steps_from(k);
}
inline void refuse_new_files(Seams& seams) {
    seams.on_end(Seams::kFiles, [] { store_testing::reset(); });
    store_testing::refuse_new_files(true);
}

}  // namespace chronomap::testing_support
