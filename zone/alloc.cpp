#include "zone/alloc.h"
#include "zone/alloc_testing.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace chronomap {

namespace {

long calls = 0;        // allocation attempts since the last reset
long fail_from_k = 0;  // 0: off
long fail_once_k = 0;  // 0: off
long live_count = 0;   // allocations not yet freed

// Consults the seam for n allocations in a row: how many are allowed before
// one fails (that one counted too).
std::size_t allowed(std::size_t n) {
    std::size_t granted = n;
    const long next = calls + 1;
    if (fail_from_k > 0) granted = std::min(granted, static_cast<std::size_t>(std::max(fail_from_k, next) - next));
    if (fail_once_k >= next) granted = std::min(granted, static_cast<std::size_t>(fail_once_k - next));
    calls += static_cast<long>(std::min(granted + 1, n));
    return granted;
}

// Counts the attempt and says whether a test wants it to fail.
bool should_fail() { return allowed(1) == 0; }

}  // namespace

// Ahead of its lead bytes and records, in the block, or alone when the run is
// made over bytes of a storage. Live runs are linked, so a record being freed
// can tell whether it lies in one.
struct RecordRun::Run {
    Run* next;
    Run* previous;
    std::size_t count;  // records
    std::size_t lead;
    std::size_t taken;
    std::size_t holders;  // records taken and not yet freed, and the RecordRun
    unsigned char* bytes;
    Storage* storage;  // null: the bytes follow the header
    Location* first() { return reinterpret_cast<Location*>(bytes + lead); }
    bool holds(const Location* record) {
        const auto at = reinterpret_cast<std::uintptr_t>(record), from = reinterpret_cast<std::uintptr_t>(first());
        return at >= from && at < from + count * sizeof(Location);
    }
};
static_assert(sizeof(RecordRun::Run) % alignof(Location) == 0);

namespace {

RecordRun::Run* live_runs = nullptr;

void let_go(RecordRun::Run* run) {
    if (--run->holders != 0) return;
    (run->previous != nullptr ? run->previous->next : live_runs) = run->next;
    if (run->next != nullptr) run->next->previous = run->previous;
    RecordRun::Storage* const storage = run->storage;
    ::operator delete(run);
    delete storage;
}

}  // namespace

RecordRun RecordRun::allocate(std::size_t n, std::size_t lead) {
    if (lead % alignof(Location) != 0 || lead > PTRDIFF_MAX / 2 ||
        n > (static_cast<std::size_t>(PTRDIFF_MAX) - sizeof(Run) - lead) / sizeof(Location))
        return {};
    const std::size_t count = allowed(n);
    void* block = ::operator new(sizeof(Run) + lead + count * sizeof(Location), std::nothrow);
    if (block == nullptr) return {};
    return RecordRun(new (block) Run{live_runs, nullptr, count, lead, 0, 1,
                                     static_cast<unsigned char*>(block) + sizeof(Run), nullptr});
}

RecordRun RecordRun::over(unsigned char* bytes, std::size_t n, std::size_t lead,
                          std::unique_ptr<Storage> storage) {
    if (bytes == nullptr || reinterpret_cast<std::uintptr_t>(bytes + lead) % alignof(Location) != 0) return {};
    const std::size_t count = allowed(n);
    void* header = ::operator new(sizeof(Run), std::nothrow);
    if (header == nullptr) return {};
    return RecordRun(new (header) Run{live_runs, nullptr, count, lead, 0, 1, bytes, storage.release()});
}

RecordRun::RecordRun(Run* run) noexcept : run_(run) {
    if (live_runs != nullptr) live_runs->previous = run;
    live_runs = run;
    live_count += static_cast<long>(run->count);
}

RecordRun& RecordRun::operator=(RecordRun&& other) noexcept {
    if (this != &other) {
        RecordRun gone(std::move(*this));
        run_ = other.run_;
        other.run_ = nullptr;
    }
    return *this;
}

RecordRun::~RecordRun() {
    if (run_ == nullptr) return;
    live_count -= static_cast<long>(run_->count - run_->taken);
    let_go(run_);
}

std::size_t RecordRun::size() const { return run_ != nullptr ? run_->count : 0; }

unsigned char* RecordRun::bytes() const { return run_->bytes; }

Location& RecordRun::operator[](std::size_t i) const { return run_->first()[i]; }

RecordPtr RecordRun::take(std::size_t i) {
    ++run_->taken;
    ++run_->holders;
    return RecordPtr(&run_->first()[i]);
}

RecordPtr allocate_record() {
    if (should_fail()) return nullptr;
    RecordPtr record(new (std::nothrow) Location{});
    if (record != nullptr) ++live_count;
    return record;
}

void RecordDeleter::operator()(Location* record) const noexcept {
    --live_count;
    for (RecordRun::Run* run = live_runs; run != nullptr; run = run->next)
        if (run->holds(record)) return let_go(run);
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
