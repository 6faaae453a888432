#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

}  // namespace
}  // namespace chronomap
