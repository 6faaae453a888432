#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <string>

#include "tests/support/comma_locale.h"
#include "text/numtext.h"

namespace chronomap {
namespace {

// The process under a locale whose decimal separator is a comma.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(locale_.ok()) << locale_.why();
        saved_ = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, testing_support::CommaLocale::kName), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    testing_support::CommaLocale locale_;
    std::string saved_;
};

TEST(NumberText, ParsesByTheCLibrarysTextToDoubleRules) {
    const struct {
        const char* text;
        double want;
    } cases[] = {
        {"5.5", 5.5},   {"  +5.75", 5.75}, {"-12", -12.0}, {"\t-0.25x", -0.25}, {"1e1", 10.0},
        {".5", 0.5},    {"5,5", 5.0},      {"", 0.0},      {"abc", 0.0},        {"+", 0.0},
        {"0x10", 16.0}, {"1e400", HUGE_VAL},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_double_c(c.text), c.want) << '"' << c.text << '"';
    EXPECT_TRUE(std::isnan(parse_double_c("nan")));
    EXPECT_TRUE(std::isinf(parse_double_c(" -inf")));
}

TEST(NumberText, ParsesWholeNumbersAndSaturates) {
    const struct {
        const char* text;
        long want;
    } cases[] = {
        {"12", 12},
        {"  -7", -7},
        {"+3x", 3},
        {"031", 31},
        {"", 0},
        {"x", 0},
        {"-", 0},
        {"9223372036854775807", LONG_MAX},
        {"9223372036854775808", LONG_MAX},
        {"99999999999999999999999", LONG_MAX},
        {"-9223372036854775808", LONG_MIN},
        {"-99999999999999999999999", LONG_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_long_c(c.text), c.want) << '"' << c.text << '"';
}

TEST(NumberText, FormatsWithSizeBoundAndReportsFullLength) {
    char buffer[8];
    EXPECT_EQ(format_c(buffer, sizeof buffer, "%+4.2f", -5.0), 5);
    EXPECT_STREQ(buffer, "-5.00");
    EXPECT_EQ(format_c(buffer, sizeof buffer, "%+4.2f", 12.0), 6);
    EXPECT_STREQ(buffer, "+12.00");
    EXPECT_EQ(format_c(buffer, 4, "%+4.2f", 5.75), 5);
    EXPECT_STREQ(buffer, "+5.");
    EXPECT_EQ(format_c(nullptr, 0, "%d", 12345), 5);
}

TEST_F(CommaLocale, NumbersKeepTheDecimalPointUnderACommaLocale) {
    EXPECT_EQ(parse_double_c("5.75"), 5.75);
    EXPECT_EQ(parse_double_c("5,75"), 5.0);
    char buffer[16];
    format_c(buffer, sizeof buffer, "%+4.2f", -5.5);
    EXPECT_STREQ(buffer, "-5.50");
    // The caller's locale is left as it was.
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    EXPECT_STREQ(buffer, "1,5");
}

}  // namespace
}  // namespace chronomap
