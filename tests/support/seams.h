// The one guard for the program's test seams: a test puts a seam in through
// it, and it puts back what was there when it goes, also when a failed
// assertion ends the test early. Seams it was not asked for are left alone.
// The seams of each layer are put in by functions of a header of their own
// (store_seams.h, tzdb_seams.h, ui_seams.h), so a test includes only what its
// target links; the zone's clock and allocations are here.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "zone/alloc_testing.h"
#include "zone/clock.h"
#include "zone/clock_testing.h"

namespace chronomap::testing_support {

class Seams {
public:
    enum Seam : unsigned {
        kClock = 1,
        kDefaultLocal = 2,
        kAllocation = 4,
        kFiles = 8,
        kScreen = 16,
        kMessageBoxes = 32,
        kComputerZone = 64,
    };

    Seams() = default;
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;
    ~Seams() { put_back(); }

    // Keeps the seam's reset for the end, once however often it is put in:
    // the first reset, which may hold what was there before, is the one run.
    void on_end(Seam seam, std::function<void()> reset) {
        if ((installed_ & seam) != 0) return;
        installed_ |= seam;
        resets_.push_back(std::move(reset));
    }

    // Puts every seam back now, the last put in first.
    void put_back() {
        while (!resets_.empty()) {
            const std::function<void()> reset = std::move(resets_.back());
            resets_.pop_back();
            reset();
        }
        installed_ = 0;
    }

private:
    std::vector<std::function<void()>> resets_;
    unsigned installed_ = 0;
};

// The computer clock.
inline void fixed_clock(Seams& seams, const ClockReading& reading) {
    seams.on_end(Seams::kClock, [] { set_clock_source(nullptr); });
    set_fixed_clock(reading);
}
inline void running_clock(Seams& seams, const ClockReading& start) {
    seams.on_end(Seams::kClock, [] { set_clock_source(nullptr); });
    set_running_clock(start);
}
inline void clock_source(Seams& seams, ClockSource source) {
    seams.on_end(Seams::kClock, [] { set_clock_source(nullptr); });
    set_clock_source(source);
}

// Record allocations counted from now; failing from or at the k-th.
inline void count_allocations(Seams& seams) {
    seams.on_end(Seams::kAllocation, [] { alloc_testing::reset(); });
    alloc_testing::reset();
}
inline void fail_allocations_from(Seams& seams, long k) {
    count_allocations(seams);
    alloc_testing::fail_from(k);
}
inline void fail_allocation_at(Seams& seams, long k) {
    count_allocations(seams);
    alloc_testing::fail_once_at(k);
}

}  // namespace chronomap::testing_support
