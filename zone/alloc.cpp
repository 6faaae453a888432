#include "zone/alloc.h"
#include "zone/alloc_testing.h"

#include <cstdint>
#include <new>

namespace chronomap {

namespace {

long calls = 0;        // allocation attempts since the last reset
long fail_from_k = 0;  // 0: off
long fail_once_k = 0;  // 0: off
long live_count = 0;   // allocations not yet freed

// Counts the attempt and says whether a test wants it to fail.
bool should_fail() {
    ++calls;
    if (fail_from_k > 0 && calls >= fail_from_k) return true;
    if (fail_once_k > 0 && calls == fail_once_k) return true;
    return false;
}

}  // namespace

RecordPtr allocate_record() {
    if (should_fail()) return nullptr;
    RecordPtr record(new (std::nothrow) Location{});
    if (record != nullptr) ++live_count;
    return record;
}

void RecordDeleter::operator()(Location* record) const noexcept {
    --live_count;
    delete record;
}

RecordBlock allocate_records(std::size_t n) {
    if (should_fail()) return nullptr;
    // new[] would throw rather than return null for a size it cannot even compute.
    if (n > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(Location)) return nullptr;
    RecordBlock block(new (std::nothrow) Location[n]());
    if (block != nullptr) ++live_count;
    return block;
}

void RecordBlockDeleter::operator()(Location* block) const noexcept {
    --live_count;
    delete[] block;
}

namespace alloc_testing {

void fail_from(long k) {
    calls = 0;
    fail_from_k = k;
    fail_once_k = 0;
}

void fail_once_at(long k) {
    calls = 0;
    fail_once_k = k;
    fail_from_k = 0;
}

long count() { return calls; }

long live() { return live_count; }

void reset() {
    calls = 0;
    fail_from_k = 0;
    fail_once_k = 0;
}

}  // namespace alloc_testing

}  // namespace chronomap
