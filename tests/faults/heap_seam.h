// Makes any allocation of this process fail on request: the record seam and
// every operator new besides (the containers a load builds as it goes).
#pragma once

namespace chronomap::testing::heap {

// While armed, allocations are counted; the k-th (1-based) fails, and with
// from_then_on every later one too. Throwing forms throw std::bad_alloc,
// nothrow forms return nullptr.
void arm(long k, bool from_then_on);
// Stops counting and failing; returns the number of allocations counted.
long disarm();

}  // namespace chronomap::testing::heap
