#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "zone/alloc.h"
#include "zone/alloc_testing.h"

namespace chronomap {
namespace {

class Allocation : public ::testing::Test {
protected:
    void SetUp() override { alloc_testing::reset(); }
    void TearDown() override { alloc_testing::reset(); }
};

bool all_zero(const Location& r) {
    const Location zero{};
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

TEST_F(Allocation, RecordsAndBlocksStartZeroAndAreCountedWhileLive) {
    const long before = alloc_testing::live();
    {
        RecordPtr r = allocate_record();
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(all_zero(*r));
        RecordBlock block = allocate_records(3);
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(all_zero(block[i]));
        RecordBlock empty = allocate_records(0);
        EXPECT_NE(empty, nullptr);
        EXPECT_EQ(alloc_testing::live(), before + 3);
        EXPECT_EQ(alloc_testing::count(), 3);
        r.reset();
        EXPECT_EQ(alloc_testing::live(), before + 2);
    }
    EXPECT_EQ(alloc_testing::live(), before);
}

TEST_F(Allocation, FailOnceAtFailsOnlyThatCall) {
    alloc_testing::fail_once_at(2);
    RecordPtr first = allocate_record();
    RecordBlock second = allocate_records(4);
    RecordPtr third = allocate_record();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(alloc_testing::count(), 3);
}

TEST_F(Allocation, FailFromFailsThatCallAndEveryLaterOne) {
    const long before = alloc_testing::live();
    alloc_testing::fail_from(3);
    RecordPtr a = allocate_record();
    RecordPtr b = allocate_record();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(allocate_record(), nullptr);
    EXPECT_EQ(allocate_records(1), nullptr);
    EXPECT_EQ(alloc_testing::live(), before + 2);
    alloc_testing::reset();
    RecordPtr c = allocate_record();
    EXPECT_NE(c, nullptr);
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ(alloc_testing::live(), before);
}

TEST_F(Allocation, BlockTooLargeToSizeIsRefusedNotThrown) {
    EXPECT_EQ(allocate_records(SIZE_MAX), nullptr);
    EXPECT_EQ(allocate_records(SIZE_MAX / sizeof(Location) + 1), nullptr);
}

// A run's records are each their own record once taken: any order of freeing
// them and the run leaves nothing behind, and a test failing the k-th
// allocation gets the k - 1 before it.
TEST_F(Allocation, RunRecordsFreeThemselvesAndTheRunGoesWithTheLast) {
    const long before = alloc_testing::live();
    for (const bool run_first : {true, false}) {
        RecordRun run = RecordRun::allocate(4, 4);
        ASSERT_TRUE(run.valid());
        ASSERT_EQ(run.size(), 4u);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(&run[0]), run.bytes() + 4);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&run[0]) % alignof(Location), 0u);
        std::memcpy(run.bytes(), "head", 4);
        for (std::size_t i = 0; i < run.size(); ++i) std::snprintf(run[i].name, kNameSize, "P%zu", i);
        RecordPtr second = run.take(1), fourth = run.take(3);
        EXPECT_STREQ(second->name, "P1");
        EXPECT_EQ(alloc_testing::live(), before + 4);
        // An individual record freed beside them is no run's.
        RecordPtr single = allocate_record();
        single.reset();
        if (run_first) run = RecordRun();  // the two not taken go
        EXPECT_EQ(alloc_testing::live(), before + (run_first ? 2 : 4));
        second.reset();
        EXPECT_STREQ(fourth->name, "P3");  // still held
        fourth.reset();
        EXPECT_EQ(alloc_testing::live(), before + (run_first ? 0 : 2));
    }
    EXPECT_EQ(alloc_testing::live(), before);

    for (long k = 1; k <= 4; ++k) {
        alloc_testing::fail_once_at(k);
        const RecordRun run = RecordRun::allocate(3, 4);
        EXPECT_TRUE(run.valid()) << k;
        EXPECT_EQ(run.size(), static_cast<std::size_t>(std::min(k - 1, 3L))) << k;
    }
    alloc_testing::reset();
    EXPECT_EQ(alloc_testing::live(), before);
    EXPECT_FALSE(RecordRun::allocate(1, 3).valid()) << "records left unaligned";
    EXPECT_FALSE(RecordRun::allocate(SIZE_MAX / sizeof(Location), 4).valid());
}

// Bytes the run does not own: a storage that says when it goes.
struct Borrowed final : RecordRun::Storage {
    explicit Borrowed(int& gone) : gone(gone) {}
    ~Borrowed() override { ++gone; }
    alignas(Location) unsigned char bytes[4 + 3 * sizeof(Location)] = {'h', 'e', 'a', 'd'};
    int& gone;
};

TEST_F(Allocation, RunOverBorrowedBytesReadsThemInPlaceAndLetsThemGoWithTheLastHolder) {
    const long before = alloc_testing::live();
    for (const bool run_first : {true, false}) {
        int gone = 0;
        auto storage = std::make_unique<Borrowed>(gone);
        unsigned char* const bytes = storage->bytes;
        std::snprintf(reinterpret_cast<Location*>(bytes + 4)[2].name, kNameSize, "P2");
        RecordRun run = RecordRun::over(bytes, 3, 4, std::move(storage));
        ASSERT_TRUE(run.valid());
        ASSERT_EQ(run.size(), 3u);
        EXPECT_EQ(run.bytes(), bytes);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(&run[0]), bytes + 4);
        RecordPtr third = run.take(2);
        EXPECT_STREQ(third->name, "P2");
        EXPECT_EQ(alloc_testing::live(), before + 3);
        if (run_first) run = RecordRun();
        EXPECT_EQ(gone, 0) << "a record still holds the bytes";
        EXPECT_STREQ(third->name, "P2");
        third.reset();
        EXPECT_EQ(gone, run_first ? 1 : 0);
        run = RecordRun();
        EXPECT_EQ(gone, 1);
    }
    EXPECT_EQ(alloc_testing::live(), before);

    for (long k = 1; k <= 4; ++k) {
        int gone = 0;
        auto storage = std::make_unique<Borrowed>(gone);
        unsigned char* const bytes = storage->bytes;
        alloc_testing::fail_once_at(k);
        const RecordRun run = RecordRun::over(bytes, 3, 4, std::move(storage));
        EXPECT_TRUE(run.valid()) << k;
        EXPECT_EQ(run.size(), static_cast<std::size_t>(std::min(k - 1, 3L))) << "as allocate gives, " << k;
    }
    alloc_testing::reset();

    int gone = 0;
    auto storage = std::make_unique<Borrowed>(gone);
    unsigned char* const bytes = storage->bytes;
    EXPECT_FALSE(RecordRun::over(bytes, 1, 2, std::move(storage)).valid()) << "records left unaligned";
    EXPECT_EQ(gone, 1) << "a refused storage goes at once";
    EXPECT_EQ(alloc_testing::live(), before);
}

}  // namespace
}  // namespace chronomap
