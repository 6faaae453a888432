// What OK stores into the working record and which one message it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ui/dialogs/validation.h"

namespace chronomap {
namespace {

struct Shown {
    std::string text;
    std::string caption;
};

struct Attempt {
    std::vector<Shown> shown;
    Refusal refuse() {
        return [this](const std::string& text, const char* caption) {
            shown.push_back({text, caption});
        };
    }
    // The one message shown, or "" when none was.
    std::string message() const { return shown.empty() ? "" : shown.back().text; }
};

// A working record whose every byte is 0xAA, so bytes that must not be written show.
Location stained() {
    Location r;
    std::memset(&r, 0xAA, sizeof r);
    return r;
}

LocationInputs named(const std::string& name, const std::string& hours = "0") {
    LocationInputs in;
    in.name = name;
    in.hours = hours;
    return in;
}

TEST(TrimTrailingBlanks, OverwritesOnlyTrailingSpacesWithNuls) {
    char text[] = "\t ab \t  ";
    EXPECT_EQ(trim_trailing_blanks(text, 8), 6u);
    EXPECT_EQ(std::memcmp(text, "\t ab \t\0\0", 8), 0) << "a tab is no blank";
    char blanks[] = "   ";
    EXPECT_EQ(trim_trailing_blanks(blanks, 3), 0u);
    EXPECT_EQ(std::memcmp(blanks, "\0\0\0", 3), 0);
}

TEST(MonthFromWord, MatchesWholeMonthWordsIgnoringCase) {
    EXPECT_EQ(month_from_word("JAN"), 0);
    EXPECT_EQ(month_from_word("apr"), 3);
    EXPECT_EQ(month_from_word("Dec"), 11);
    for (const char* w : {"", "AP", "APRIL", "APR-", "J4N", "MAI"}) EXPECT_EQ(month_from_word(w), -1) << w;
}

TEST(CheckLocation, BlankNameIsRefusedAndLeadingBlanksStay) {
    Location w = stained();
    Attempt a;
    EXPECT_FALSE(check_location(w, named("    "), a.refuse()));
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].text, "Please enter a location");
    EXPECT_EQ(a.shown[0].caption, "Location");

    w = stained();
    Attempt b;
    EXPECT_TRUE(check_location(w, named("  Paris  "), b.refuse()));
    EXPECT_TRUE(b.shown.empty());
    EXPECT_EQ(std::memcmp(w.name, "  Paris\0\0\0", 10), 0);
    EXPECT_EQ(static_cast<unsigned char>(w.name[10]), 0xAA) << "bytes behind the NUL keep their values";
}

TEST(CheckLocation, LongNameKeepsItsFirst39BytesAndLeavesTheLastTwoAlone) {
    Location w = stained();
    Attempt a;
    const std::string typed(45, 'N');
    EXPECT_TRUE(check_location(w, named(typed), a.refuse()));
    EXPECT_EQ(std::string(w.name, 39), std::string(39, 'N'));
    EXPECT_EQ(w.name[39], '\0');
    EXPECT_EQ(static_cast<unsigned char>(w.name[40]), 0xAA);
    EXPECT_EQ(static_cast<unsigned char>(w.name[41]), 0xAA);
}

TEST(CheckLocation, RenamingToAShorterNameLeavesTheOldTailBehindTheNul) {
    Location w = stained();
    std::memcpy(w.name, "Buenos Aires", 13);
    Attempt a;
    ASSERT_TRUE(check_location(w, named("Rome"), a.refuse()));
    EXPECT_EQ(std::memcmp(w.name, "Rome\0s Aires", 13), 0);
}

struct HoursCase {
    const char* text;
    float stored;      // NaN: expect NaN
    const char* shown; // "" when accepted
};

constexpr const char* kRange = "The time difference permitted\nis -12 to +14 hours";
constexpr const char* kQuarter = "Only whole, half and quarter hours permitted";

class HoursText : public ::testing::TestWithParam<HoursCase> {};

TEST_P(HoursText, IsStoredAsSinglePrecisionThenChecked) {
    const HoursCase& c = GetParam();
    Location w = stained();
    Attempt a;
    LocationInputs in = named("X", c.text);
    const bool accepted = check_location(w, in, a.refuse());
    EXPECT_EQ(accepted, *c.shown == '\0');
    EXPECT_EQ(a.message(), c.shown);
    if (std::isnan(c.stored))
        EXPECT_TRUE(std::isnan(w.gmt_offset));
    else
        EXPECT_EQ(w.gmt_offset, c.stored) << "stored before the checks";
    if (!*c.shown) {
        EXPECT_EQ(w.observes_dst, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoursText,
    ::testing::Values(HoursCase{"", 0.0f, ""}, HoursCase{"abc", 0.0f, ""},
                      HoursCase{"3 hours", 3.0f, ""}, HoursCase{"+3", 3.0f, ""},
                      HoursCase{"  -5.5", -5.5f, ""}, HoursCase{"12", 12.0f, ""},
                      HoursCase{"-12", -12.0f, ""}, HoursCase{"5.75", 5.75f, ""},
                      HoursCase{"-3.25", -3.25f, ""}, HoursCase{".25", 0.25f, ""},
                      HoursCase{"1.2e1", 12.0f, ""},
                      // East of +12: Chatham, Tonga and Samoa, the Line Islands.
                      HoursCase{"12.75", 12.75f, ""}, HoursCase{"13", 13.0f, ""},
                      HoursCase{"+14", 14.0f, ""}, HoursCase{"14.25", 14.25f, kRange},
                      HoursCase{"-12.25", -12.25f, kRange},
                      // One comma and no point: the comma is the decimal point,
                      // whatever the user's locale; any other comma ends the number.
                      HoursCase{"5,5", 5.5f, ""}, HoursCase{"-3,25", -3.25f, ""},
                      HoursCase{",75", 0.75f, ""}, HoursCase{"5,1", 5.1f, kQuarter},
                      HoursCase{"14,5", 14.5f, kRange}, HoursCase{"5,5.5", 5.0f, ""},
                      HoursCase{"1,5,5", 1.0f, ""},
                      // Of the comma only the 19 characters read count.
                      HoursCase{"00000000000000005,5", 5.5f, ""},
                      HoursCase{"0000000000000000001,5", 1.0f, ""},
                      // Only the first 19 characters are read.
                      HoursCase{"000000000000000001.25", 1.0f, ""},
                      HoursCase{"-12.5", -12.5f, kRange}, HoursCase{"14.0001", 14.0001f, kRange},
                      HoursCase{"inf", INFINITY, kRange}, HoursCase{"-infinity", -INFINITY, kRange},
                      HoursCase{"1e39", INFINITY, kRange},
                      HoursCase{"5.1", 5.1f, kQuarter}, HoursCase{"5.2", 5.2f, kQuarter},
                      HoursCase{"0.1", 0.1f, kQuarter}, HoursCase{"nan", NAN, kQuarter}));

TEST(CheckLocation, ShowsOnlyTheFirstFailingChecksMessage) {
    Location w = stained();
    Attempt a;
    LocationInputs in = named(" ", "99");
    in.observe_dst = true;  // and no method
    EXPECT_FALSE(check_location(w, in, a.refuse()));
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].text, "Please enter a location");
    EXPECT_EQ(std::memcmp(&w.gmt_offset, "\xAA\xAA\xAA\xAA", 4), 0) << "hours not read";

    Attempt b;
    in.name = "Oslo";
    EXPECT_FALSE(check_location(w, in, b.refuse()));
    ASSERT_EQ(b.shown.size(), 1u);
    EXPECT_EQ(b.shown[0].text, kRange);
    EXPECT_EQ(w.observes_dst, static_cast<std::int16_t>(0xAAAA)) << "not read after the refusal";
}

TEST(CheckLocation, WithoutDaylightSavingNeitherMethodNorRulesAreRead) {
    Location w = make_blank();
    set_rule_date(w.dst_start, {1, 2, 3});
    const Location before = w;
    Attempt a;
    LocationInputs in = named("Oslo", "1");
    in.method = 0;
    in.rule = {0, 0, -1, 3, 0, 9};  // incomplete, but not looked at
    in.start_date = "garbage";
    EXPECT_TRUE(check_location(w, in, a.refuse()));
    EXPECT_TRUE(a.shown.empty());
    EXPECT_EQ(w.observes_dst, 0);
    EXPECT_EQ(w.dst_method, before.dst_method);
    EXPECT_EQ(std::memcmp(w.dst_start, before.dst_start, 24), 0);
}

TEST(ReadDstChoice, NoMethodIsRefusedWhateverTheRulesHold) {
    Location w = stained();
    Attempt a;
    LocationInputs in;
    in.rule = {0, 0, 3, 3, 0, 9};
    EXPECT_FALSE(read_dst_choice(w, in, a.refuse()));
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].text, "Please indicate how daylight savings\nshould be determined");
    EXPECT_EQ(a.shown[0].caption, "Daylight Savings");
    EXPECT_EQ(w.dst_method, -1);
    EXPECT_EQ(w.dst_start[0], 0xAA) << "rules not read";
}

TEST(ReadDstChoice, StoresAllSixRuleLinesBeforeRefusingAnIncompleteRule) {
    Location w = stained();
    Attempt a;
    LocationInputs in;
    in.method = kMethodOther;
    in.rule = {1, 5, 2, -1, 6, 10};
    EXPECT_FALSE(read_dst_choice(w, in, a.refuse()));
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].text, "Rule incomplete");
    EXPECT_EQ(a.shown[0].caption, "Rule");
    const RuleDate s = get_rule_date(w.dst_start);
    const RuleDate e = get_rule_date(w.dst_end);
    EXPECT_EQ((std::vector<int>{s.ordinal, s.weekday, s.month, e.ordinal, e.weekday, e.month}),
              (std::vector<int>{1, 5, 2, -1, 6, 10}));
    for (int i = 6; i < kBlockSize; ++i) {
        EXPECT_EQ(w.dst_start[i], 0xAA);
        EXPECT_EQ(w.dst_end[i], 0xAA);
    }

    Attempt b;
    in.rule[3] = 3;
    in.method = kMethodNorthAmerican;
    EXPECT_TRUE(read_dst_choice(w, in, b.refuse()));
    EXPECT_TRUE(b.shown.empty());
    EXPECT_EQ(w.dst_method, 0);
}

struct DateCase {
    const char* typed;
    const char* stored;  // the text the block keeps
    int month, day;      // stored fields; day 0xAAAA-ish when never reached: -99
    const char* shown;
};

class FixedDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(FixedDate, StoresTextMonthAndDayAndRefusesWithTheTypedText) {
    const DateCase& c = GetParam();
    Location w = stained();
    Attempt a;
    LocationInputs in;
    in.method = kMethodFixed;
    in.start_date = c.typed;
    in.end_date = "oct 29";
    const bool accepted = read_dst_choice(w, in, a.refuse());
    EXPECT_EQ(accepted, *c.shown == '\0');
    EXPECT_EQ(a.message(), c.shown);
    EXPECT_EQ(a.shown.size(), *c.shown ? 1u : 0u);
    if (*c.shown) {
        EXPECT_EQ(a.shown[0].caption, "Dates");
    }
    EXPECT_EQ(std::string(date_text(w.dst_start)), c.stored);
    const chronomap::FixedDate f = get_fixed_date(w.dst_start);
    EXPECT_EQ(f.month, c.month);
    if (c.day != -99) {
        EXPECT_EQ(f.day, c.day);
    } else {
        EXPECT_EQ(static_cast<std::uint16_t>(f.day), 0xAAAA) << "day never reached";
    }
    EXPECT_EQ(w.dst_start[7], 0xAA) << "byte 7 is never written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedDate,
    ::testing::Values(
        DateCase{"apr 2", "apr 2", 3, 2, ""}, DateCase{"  jan 31", "  jan ", 0, -99, "  jan  - Day missing or invalid"},
        DateCase{"DEC 31", "DEC 31", 11, 31, ""}, DateCase{"feb 28", "feb 28", 1, 28, ""},
        DateCase{"MAY 1X", "MAY 1X", 4, 1, ""}, DateCase{"jun 3 x", "jun 3 ", 5, 3, ""},
        DateCase{"FEB 29", "FEB 29", 1, 29, "FEB 29 - Invalid date"},
        DateCase{"APR 31", "APR 31", 3, 31, "APR 31 - Invalid date"},
        DateCase{"APR 0", "APR 0", 3, 0, "APR 0 - Invalid date"},
        DateCase{"APR -1", "APR -1", 3, -1, "APR -1 - Invalid date"},
        DateCase{"APR-02", "APR-02", -1, -99, "APR-02 - Month missing or invalid"},
        DateCase{"APR\t2", "APR\t2", -1, -99, "APR\t2 - Month missing or invalid"},
        DateCase{"sept 10", "sept 1", -1, -99, "sept 1 - Month missing or invalid"},
        DateCase{"APR", "APR", 3, -99, "APR - Day missing or invalid"},
        DateCase{"APR   ", "APR   ", 3, -99, "APR    - Day missing or invalid"},
        DateCase{"", "", static_cast<std::int16_t>(0xAAAA), -99, "Date(s) missing or invalid"},
        DateCase{"      ", "      ", static_cast<std::int16_t>(0xAAAA), -99, "Date(s) missing or invalid"}));

TEST(ReadDstChoice, GoodFixedDatesKeepTheTypedTexts) {
    Location w = stained();
    Attempt a;
    LocationInputs in;
    in.method = kMethodFixed;
    in.start_date = "apr 2";
    in.end_date = "oct 29";
    ASSERT_TRUE(read_dst_choice(w, in, a.refuse()));
    EXPECT_EQ(std::memcmp(w.dst_start, "apr 2\0", 6), 0);
    EXPECT_EQ(std::memcmp(w.dst_end, "oct 29\0", 7), 0);
    EXPECT_EQ(get_fixed_date(w.dst_end).month, 9);
    EXPECT_EQ(get_fixed_date(w.dst_end).day, 29);
    EXPECT_EQ(w.dst_method, kMethodFixed);
}

TEST(ReadDstChoice, BothDatesBadShowsOnlyTheStartsMessage) {
    Location w = stained();
    Attempt a;
    LocationInputs in;
    in.method = kMethodFixed;
    in.start_date = "FEB 30";
    in.end_date = "XYZ";
    EXPECT_FALSE(read_dst_choice(w, in, a.refuse()));
    ASSERT_EQ(a.shown.size(), 1u);
    EXPECT_EQ(a.shown[0].text, "FEB 30 - Invalid date");
    EXPECT_EQ(std::string(date_text(w.dst_end)), "XYZ") << "both texts are stored first";
    EXPECT_EQ(static_cast<std::uint16_t>(get_fixed_date(w.dst_end).month), 0xAAAA);
}

TEST(ReadDstChoice, RefusedEndDateLeavesTheStartDateParsed) {
    Location w = stained();
    Attempt a;
    LocationInputs in;
    in.method = kMethodFixed;
    in.start_date = "mar 26";
    in.end_date = "sep 31";
    EXPECT_FALSE(read_dst_choice(w, in, a.refuse()));
    EXPECT_EQ(a.message(), "sep 31 - Invalid date");
    EXPECT_EQ(get_fixed_date(w.dst_start).month, 2);
    EXPECT_EQ(get_fixed_date(w.dst_start).day, 26);
    EXPECT_EQ(get_fixed_date(w.dst_end).month, 8);
    EXPECT_EQ(get_fixed_date(w.dst_end).day, 31);
}

TEST(ReadDstChoice, ShorterDateTextLeavesOldBytesBehindItsNul) {
    Location w = stained();
    std::memcpy(w.dst_start, "dec 25", 7);
    Attempt a;
    LocationInputs in;
    in.method = kMethodFixed;
    in.start_date = "may 5";
    in.end_date = "aug 1";
    ASSERT_TRUE(read_dst_choice(w, in, a.refuse()));
    EXPECT_EQ(std::memcmp(w.dst_start, "may 5\0\0", 7), 0);
    EXPECT_EQ(std::memcmp(w.dst_end, "aug 1\0", 6), 0);
    EXPECT_EQ(w.dst_end[6], 0xAA);
}

}  // namespace
}  // namespace chronomap
