// Every allocation of records goes through here, so tests can make the k-th
// fail (zone/alloc_testing.h). What it hands out frees itself.
#pragma once

#include <cstddef>
#include <memory>

#include "zone/location.h"

namespace chronomap {

struct RecordDeleter {
    void operator()(Location* record) const noexcept;
};
struct RecordBlockDeleter {
    void operator()(Location* block) const noexcept;
};

// One record from the seam.
using RecordPtr = std::unique_ptr<Location, RecordDeleter>;
// A block of records from the seam.
using RecordBlock = std::unique_ptr<Location[], RecordBlockDeleter>;

// A zero-filled record, or null when memory is exhausted (or a test says so).
[[nodiscard]] RecordPtr allocate_record();

// A zero-filled block of n records (n may be 0: a valid, empty block), or null.
[[nodiscard]] RecordBlock allocate_records(std::size_t n);

}  // namespace chronomap
