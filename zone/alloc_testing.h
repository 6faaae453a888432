// Lets a test make the k-th allocation of records fail, and count what is
// still allocated.
#pragma once

namespace chronomap::alloc_testing {

// The k-th allocation from now (1-based) and every later one fail; 0 disables.
void fail_from(long k);
// Only the k-th allocation from now fails; 0 disables.
void fail_once_at(long k);
// Allocation attempts (failed ones too) since the last fail_from / fail_once_at / reset.
[[nodiscard]] long count();
// Allocations (single records and blocks, a block counting once) not yet freed,
// for leak checks.
[[nodiscard]] long live();
void reset();

}  // namespace chronomap::alloc_testing
