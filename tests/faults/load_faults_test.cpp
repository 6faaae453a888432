// Memory running out at each allocation of a load in turn, once or for good:
// the load says so, nothing leaks, nothing escapes as an exception, and the
// list holds what it held plus the places read before the failure.
#include <algorithm>

#include "tests/faults/heap_seam.h"
#include "tests/store/store_fixture.h"

namespace chronomap::testing {
namespace {

class LoadUnderMemoryFailure : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Equal names, two Local records, places before, between and after them.
        file_records = {place("Oslo", 1),    place("rome", 1),    local_place("Home", -5),
                        place("Athens", 2),  place("Rome", 2),    place("Zurich", 1),
                        local_place("Cottage", 1), place("Cairo", 2), place("ROME", 3),
                        place(std::string(42, 'B'), 4)};
        write(path, locations_file({5, 1}, file_records));
    }

    // The list before the load, then the places among the first n records of
    // the file, in list order.
    std::vector<std::string> expected_after(std::size_t n) const {
        std::vector<Location> all = {place("Kyiv"), place("Lima")};
        for (std::size_t i = 0; i < n; ++i)
            if (file_records[i].is_local == 0) all.push_back(file_records[i]);
        std::stable_sort(all.begin(), all.end(), [](const Location& a, const Location& b) {
            return compare_names(a, b) < 0;
        });
        std::vector<std::string> out;
        for (const Location& r : all) out.push_back(bytes_of(&r, sizeof r));
        return out;
    }
    // The last Local record among the first n, or "none".
    std::string local_after(std::size_t n) const {
        std::string found = "none";
        for (std::size_t i = 0; i < n; ++i)
            if (file_records[i].is_local != 0) found = name_of(file_records[i]);
        return found;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) out.push_back(bytes_of(list.at(i), sizeof(Location)));
        return out;
    }
    std::string local_name() const { return local == nullptr ? "none" : name_of(*local); }

    enum class Seam { Records, AnyAllocation };

    // Loads into a list that already holds two places, the k-th allocation
    // failing (and with from_then_on every later one); 0 when it loaded, -1
    // when it ran out of memory, 1 if it threw.
    int load_failing_at(Seam seam, long k, bool from_then_on) {
        release();
        for (const char* name : {"Kyiv", "Lima"}) list.add(owned(place(name)));
        if (seam == Seam::Records) {
            from_then_on ? alloc_testing::fail_from(k) : alloc_testing::fail_once_at(k);
        } else {
            heap::arm(k, from_then_on);
        }
        int result = 1;
        try {
            result = load().ok() ? 0 : -1;
        } catch (...) {
        }
        allocations = seam == Seam::Records ? alloc_testing::count() : heap::disarm();
        alloc_testing::reset();
        return result;
    }

    void release() {
        list.clear();
        local.reset();
    }

    std::vector<Location> file_records;
    long allocations = 0;  // counted during the last load
};

TEST_F(LoadUnderMemoryFailure, EachFailingRecordKeepsExactlyTheRecordsReadBefore) {
    const long live = alloc_testing::live();
    for (bool from_then_on : {false, true}) {
        for (long k = 1; k <= static_cast<long>(file_records.size()); ++k) {
            const std::string what = "record " + std::to_string(k) + (from_then_on ? " on" : "");
            EXPECT_EQ(load_failing_at(Seam::Records, k, from_then_on), -1) << what;
            EXPECT_EQ(listed(), expected_after(static_cast<std::size_t>(k - 1))) << what;
            EXPECT_EQ(local_name(), local_after(static_cast<std::size_t>(k - 1))) << what;
            EXPECT_EQ(settings.keep_on_top, 5) << what;
            release();
            EXPECT_EQ(alloc_testing::live(), live) << what << ": records leaked";
        }
    }
}

TEST_F(LoadUnderMemoryFailure, EveryFailingAllocationIsReportedAndLeaksNothing) {
    const long live = alloc_testing::live();
    ASSERT_EQ(load_failing_at(Seam::AnyAllocation, 0, false), 0);  // only counted
    const long total = allocations;
    ASSERT_GE(total, 3) << "the records' block, and containers";
    release();

    for (bool from_then_on : {false, true}) {
        for (long k = 1; k <= total; ++k) {
            const std::string what = "allocation " + std::to_string(k) + " of " +
                                     std::to_string(total) + (from_then_on ? " on" : "");
            const int result = load_failing_at(Seam::AnyAllocation, k, from_then_on);
            ASSERT_NE(result, 1) << what << ": an exception left the load";
            const std::vector<std::string> got = listed();
            if (result == 0) {
                // A failure the load could work round: then nothing is missing.
                EXPECT_EQ(got, expected_after(file_records.size())) << what;
                EXPECT_EQ(local_name(), "Cottage") << what;
            } else {
                EXPECT_EQ(result, -1) << what;
                // Short of room for the list itself it may keep fewer, but
                // only ever what the file held, and what it held before.
                bool read_before = false;
                for (std::size_t n = 0; n <= file_records.size() && !read_before; ++n)
                    read_before = got == expected_after(n);
                EXPECT_TRUE(read_before) << what << ": the list holds something else";
                EXPECT_TRUE(local_name() == "none" || local_name() == "Home" ||
                            local_name() == "Cottage")
                    << what;
            }
            EXPECT_EQ(settings.keep_on_top, 5) << what;
            release();
            EXPECT_EQ(alloc_testing::live(), live) << what << ": records leaked";
        }
    }
}

}  // namespace
}  // namespace chronomap::testing
