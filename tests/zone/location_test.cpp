#include <gtest/gtest.h>

#include <cstring>

#include "zone/location.h"

namespace chronomap {
namespace {

// The record as the 76 bytes of the files.
struct Image {
    unsigned char bytes[76];
};

Image image_of(const Location& r) {
    Image im;
    std::memcpy(im.bytes, &r, sizeof im.bytes);
    return im;
}

void put16(Image& im, int offset, int v) {
    im.bytes[offset] = static_cast<unsigned char>(v & 0xFF);
    im.bytes[offset + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

TEST(Record, DefaultLocalIsLocalAtMinusFiveOnTheNorthAmericanRule) {
    Image want{};
    std::memcpy(want.bytes, "Local", 5);
    put16(want, 42, 1);
    const float offset = -5.0f;
    std::memcpy(want.bytes + 44, &offset, 4);
    put16(want, 48, 1);
    put16(want, 50, 0);
    put16(want, 52, 1), put16(want, 54, 0), put16(want, 56, 2);  // Second Sunday of March
    put16(want, 64, 0), put16(want, 66, 0), put16(want, 68, 10);  // First Sunday of November
    EXPECT_EQ(std::memcmp(image_of(make_default_local()).bytes, want.bytes, 76), 0);
}

TEST(Record, BlankIsZeroWithNoMethodAndUnsetRuleFields) {
    Image want{};
    put16(want, 50, -1);
    for (int offset : {52, 54, 56, 64, 66, 68}) put16(want, offset, -1);
    const Location blank = make_blank();
    EXPECT_EQ(std::memcmp(image_of(blank).bytes, want.bytes, 76), 0);
    EXPECT_EQ(blank.gmt_offset, 0.0f);
    EXPECT_EQ(blank.observes_dst, 0);
}

TEST(Record, PresetsWriteOnlyTheRuleFieldsOfBothBlocks) {
    const struct {
        int method;
        RuleDate start, end;
    } cases[] = {
        {kMethodNorthAmerican, {1, 0, 2}, {0, 0, 10}},  // second Sun Mar to first Sun Nov
        {kMethodEuropean, {3, 0, 2}, {3, 0, 9}},        // last Sun Mar to last Sun Oct
        {kMethodUK, {3, 0, 2}, {3, 0, 9}},
    };
    for (const auto& c : cases) {
        unsigned char start[kBlockSize], end[kBlockSize];
        std::memset(start, 0xAB, sizeof start);
        std::memset(end, 0xCD, sizeof end);
        EXPECT_EQ(apply_preset(c.method, start, end), 0);
        const RuleDate s = get_rule_date(start), e = get_rule_date(end);
        EXPECT_EQ(s.ordinal, c.start.ordinal);
        EXPECT_EQ(s.weekday, c.start.weekday);
        EXPECT_EQ(s.month, c.start.month);
        EXPECT_EQ(e.ordinal, c.end.ordinal);
        EXPECT_EQ(e.weekday, c.end.weekday);
        EXPECT_EQ(e.month, c.end.month);
        for (int i = 6; i < kBlockSize; ++i) {
            EXPECT_EQ(start[i], 0xAB);
            EXPECT_EQ(end[i], 0xCD);
        }
    }
}

TEST(Record, PresetForAnyOtherMethodWritesNothingAndFails) {
    for (int method : {3, 4, -1, 5, -32768, 32767}) {
        unsigned char start[kBlockSize], end[kBlockSize];
        std::memset(start, 0x11, sizeof start);
        std::memset(end, 0x22, sizeof end);
        EXPECT_NE(apply_preset(method, start, end), 0) << method;
        for (int i = 0; i < kBlockSize; ++i) {
            EXPECT_EQ(start[i], 0x11);
            EXPECT_EQ(end[i], 0x22);
        }
    }
}

// Fixed-date and rule forms overlay the same bytes; each accessor touches only its own.
TEST(Record, FixedDateFieldsLeaveTheTextAndRuleFieldsLeaveTheTail) {
    unsigned char block[kBlockSize];
    std::memset(block, 0x5A, sizeof block);
    std::memcpy(date_text(block), "APR 2", 6);
    set_fixed_date(block, {3, 2});
    EXPECT_STREQ(date_text(block), "APR 2");
    EXPECT_EQ(block[6], 0x5A);
    EXPECT_EQ(block[7], 0x5A);
    EXPECT_EQ(get_fixed_date(block).month, 3);
    EXPECT_EQ(get_fixed_date(block).day, 2);
    std::memset(block, 'x', 7);
    EXPECT_EQ(date_text_length(block), 7u);  // no NUL: never read past the 7 bytes
    Location r{};
    std::memset(r.name, 'n', sizeof r.name);
    EXPECT_EQ(name_length(r), 42u);
}

}  // namespace
}  // namespace chronomap
