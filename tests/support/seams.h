// The one guard for the program's test seams: a test puts a seam in through
// it, and it puts back what was there when it goes, also when a failed
// assertion ends the test early. Seams it was not asked for are left alone.
// Qt-free; ui_seams.h adds the screen and the message boxes.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "store/read_testing.h"
#include "store/write_testing.h"
#include "tzdb/computer_zone_testing.h"
#include "zone/alloc_testing.h"
#include "zone/clock.h"
#include "zone/clock_testing.h"

namespace chronomap::testing_support {

class Seams {
public:
    Seams() = default;
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;
    ~Seams() { put_back(); }

    // The computer clock.
    void fixed_clock(const ClockReading& reading) {
        on_end(kClock, [] { set_clock_source(nullptr); });
        set_fixed_clock(reading);
    }
    void running_clock(const ClockReading& start) {
        on_end(kClock, [] { set_clock_source(nullptr); });
        set_running_clock(start);
    }
    void clock_source(ClockSource source) {
        on_end(kClock, [] { set_clock_source(nullptr); });
        set_clock_source(source);
    }

    // Where the default Local record comes from; empty: the computer's zone.
    void default_local(tzdb::DefaultLocalSource source) {
        on_end(kDefaultLocal, [] { tzdb::set_default_local_source(nullptr); });
        tzdb::set_default_local_source(std::move(source));
    }

    // Record allocations counted from now; failing from or at the k-th.
    void count_allocations() {
        on_end(kAllocation, [] { alloc_testing::reset(); });
        alloc_testing::reset();
    }
    void fail_allocations_from(long k) {
        count_allocations();
        alloc_testing::fail_from(k);
    }
    void fail_allocation_at(long k) {
        count_allocations();
        alloc_testing::fail_once_at(k);
    }

    // Reads of data files and steps of writing them, counted from now.
    void count_file_steps() {
        on_end(kFiles, [] { store_testing::reset(); });
        store_testing::reset();
    }
    void fail_read_at(long k) {
        on_end(kFiles, [] { store_testing::reset(); });
        store_testing::fail_read_at(k);
    }
    void fail_write_step_at(long k) {
        on_end(kFiles, [] { store_testing::reset(); });
        store_testing::fail_step_at(k);
    }
    void fail_write_steps_from(long k) {
        on_end(kFiles, [] { store_testing::reset(); });
        store_testing::fail_steps_from(k);
    }
    void refuse_new_files() {
        on_end(kFiles, [] { store_testing::reset(); });
        store_testing::refuse_new_files(true);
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

protected:
    enum Seam : unsigned {
        kClock = 1,
        kDefaultLocal = 2,
        kAllocation = 4,
        kFiles = 8,
        kScreen = 16,
        kMessageBoxes = 32,
    };
    // Keeps the seam's reset for the end, once however often it is put in:
    // the first reset, which may hold what was there before, is the one run.
    void on_end(Seam seam, std::function<void()> reset) {
        if ((installed_ & seam) != 0) return;
        installed_ |= seam;
        resets_.push_back(std::move(reset));
    }

private:
    std::vector<std::function<void()>> resets_;
    unsigned installed_ = 0;
};

}  // namespace chronomap::testing_support
