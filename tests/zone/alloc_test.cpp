#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "zone/alloc.h"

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
    Location* r = allocate_record();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(all_zero(*r));
    Location* block = allocate_records(3);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(all_zero(block[i]));
    Location* empty = allocate_records(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(alloc_testing::live(), before + 3);
    EXPECT_EQ(alloc_testing::count(), 3);
    free_record(r);
    free_records(block);
    free_records(empty);
    free_record(nullptr);
    free_records(nullptr);
    EXPECT_EQ(alloc_testing::live(), before);
}

TEST_F(Allocation, FailOnceAtFailsOnlyThatCall) {
    alloc_testing::fail_once_at(2);
    Location* first = allocate_record();
    Location* second = allocate_records(4);
    Location* third = allocate_record();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(alloc_testing::count(), 3);
    free_record(first);
    free_record(third);
}

TEST_F(Allocation, FailFromFailsThatCallAndEveryLaterOne) {
    const long before = alloc_testing::live();
    alloc_testing::fail_from(3);
    Location* a = allocate_record();
    Location* b = allocate_record();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(allocate_record(), nullptr);
    EXPECT_EQ(allocate_records(1), nullptr);
    EXPECT_EQ(alloc_testing::live(), before + 2);
    alloc_testing::reset();
    Location* c = allocate_record();
    EXPECT_NE(c, nullptr);
    free_record(a);
    free_record(b);
    free_record(c);
    EXPECT_EQ(alloc_testing::live(), before);
}

TEST_F(Allocation, BlockTooLargeToSizeIsRefusedNotThrown) {
    EXPECT_EQ(allocate_records(SIZE_MAX), nullptr);
    EXPECT_EQ(allocate_records(SIZE_MAX / sizeof(Location) + 1), nullptr);
}

}  // namespace
}  // namespace chronomap
