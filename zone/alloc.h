// Every allocation of records goes through here so tests can make the k-th fail.
#pragma once

#include <cstddef>

#include "zone/location.h"

namespace chronomap {

// A zero-filled record, or nullptr when memory is exhausted (or a test says so).
Location* allocate_record();
void free_record(Location* record);

// A zero-filled block of n records (n may be 0: a valid, empty block), or nullptr.
Location* allocate_records(std::size_t n);
void free_records(Location* block);

namespace alloc_testing {
// The k-th allocation from now (1-based) and every later one fail; 0 disables.
void fail_from(long k);
// Only the k-th allocation from now fails; 0 disables.
void fail_once_at(long k);
// Allocation attempts (failed ones too) since the last fail_from / fail_once_at / reset.
long count();
// Allocations (single records and blocks, a block counting once) not yet freed,
// for leak checks.
long live();
void reset();
}  // namespace alloc_testing

}  // namespace chronomap
