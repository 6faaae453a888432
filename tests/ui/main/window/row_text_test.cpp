#include <cstring>

#include <ostream>

#include <gtest/gtest.h>

#include "tests/support/places.h"
#include "ui/main/row_text.h"
#include "zone/clock.h"

namespace chronomap {
namespace {

Location zone(float offset, std::int16_t method = kMethodNone) {
    return testing_support::place("Place", offset, method);
}

struct TooltipCase {
    const char* what;
    ClockReading clock;
    Location local;
    Location place;
    const char* expected;
};

void PrintTo(const TooltipCase& c, std::ostream* os) { *os << c.what; }

class RowTooltip : public ::testing::TestWithParam<TooltipCase> {};

TEST_P(RowTooltip, TellsOffsetDistanceAndDay) {
    const TooltipCase& c = GetParam();
    EXPECT_EQ(row_tooltip(c.place, c.local, c.clock), c.expected);
}

constexpr ClockReading kJanuaryMonday{1995, 0, 9, 14, 30, 20};
constexpr ClockReading kJulyMonday{1995, 6, 10, 14, 30, 20};
constexpr ClockReading kJanuaryOneAm{1995, 0, 9, 1, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, RowTooltip,
    ::testing::Values(
        TooltipCase{"PlusNineOverMidnight", kJanuaryMonday, zone(-5.0f), zone(9.0f),
                    "Place\nGMT+9.00, 14 hours ahead, tomorrow"},
        TooltipCase{"HalfHourBehind", kJanuaryMonday, zone(-5.0f), zone(-5.5f),
                    "Place\nGMT-5.50, 30 minutes behind, today"},
        TooltipCase{"HoursAndMinutes", kJanuaryMonday, zone(-5.0f), zone(5.75f),
                    "Place\nGMT+5.75, 10 hours 45 minutes ahead, tomorrow"},
        TooltipCase{"OneHourSingular", kJanuaryMonday, zone(-5.0f), zone(-4.0f),
                    "Place\nGMT-4.00, 1 hour ahead, today"},
        TooltipCase{"SameZone", kJanuaryMonday, zone(-5.0f), zone(-5.0f),
                    "Place\nGMT-5.00, same time, today"},
        TooltipCase{"BackOverMidnight", kJanuaryOneAm, zone(-5.0f), zone(-8.0f),
                    "Place\nGMT-8.00, 3 hours behind, yesterday"},
        // In July the computer's clock runs at GMT-4 and London at GMT+1.
        TooltipCase{"DaylightSavingOnBothSides", kJulyMonday, zone(-5.0f, kMethodNorthAmerican),
                    zone(0.0f, kMethodUK), "Place\nGMT+1.00, 5 hours ahead, today"},
        // Odd offsets only come from hand-made files.
        TooltipCase{"FarOffsetCountsDays", kJanuaryMonday, zone(0.0f), zone(50.0f),
                    "Place\nGMT+50.00, 50 hours ahead, 2 days later"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RowAccessibleText, IsTheNameAndTheClockTextWithSingleBlanks) {
    Location tokyo = zone(9.0f);
    std::strcpy(tokyo.name, "Tokyo");
    EXPECT_EQ(row_accessible_text(tokyo, zone(-5.0f), 0, kJanuaryMonday), "Tokyo, 4:30 AM Tue");
    EXPECT_EQ(row_accessible_text(tokyo, zone(-5.0f), 1, kJanuaryMonday), "Tokyo, 04:30 Hrs Tue");
    // Names are Windows-1252: a screen reader gets them as UTF-8.
    std::strcpy(tokyo.name, "Z\xFCrich");
    EXPECT_EQ(row_accessible_text(tokyo, zone(-5.0f), 1, kJanuaryMonday),
              "Z\xC3\xBCrich, 04:30 Hrs Tue");
}

}  // namespace
}  // namespace chronomap
