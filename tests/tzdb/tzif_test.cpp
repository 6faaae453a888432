// Reading TZif files and their TZ footer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/tzdb/tzif_builder.h"
#include "tzdb/tzif.h"

namespace chronomap::tzdb {
namespace {

using testing::tzif;

// 2026 in New York: daylight saving from 8 March 07:00 to 1 November 06:00 UTC.
constexpr std::int64_t kNewYorkStart2026 = 1772953200;
constexpr std::int64_t kNewYorkEnd2026 = 1793512800;

TEST(Tzif, FileWithFooterGivesItsTypesTransitionsAndRule) {
    const TzifResult parsed = parse_tzif(
        tzif("EST5EDT,M3.2.0,M11.1.0", {{-18000, false}, {-14400, true}}, {{-100, 1}, {100, 0}}));
    ASSERT_TRUE(parsed) << parsed.message;
    const TzData& zone = *parsed.data;
    EXPECT_EQ(zone.times, (std::vector<std::int64_t>{-100, 100}));
    EXPECT_EQ(zone.type_index, (std::vector<std::uint8_t>{1, 0}));
    ASSERT_EQ(zone.types.size(), 2u);
    EXPECT_EQ(zone.types[1].utoff, -14400);
    EXPECT_TRUE(zone.types[1].isdst);
    EXPECT_EQ(zone.footer, "EST5EDT,M3.2.0,M11.1.0");
    ASSERT_TRUE(zone.rule.has_value());
    EXPECT_EQ(zone.rule->std_offset, -18000);
}

TEST(Tzif, DamagedFilesAreRefusedWithTheirReason) {
    const std::string good = tzif("UTC0");
    std::string no_types = good;
    no_types[testing::kTypeCountAt + 3] = 0;
    // A leap second record takes 12 bytes; give the file room for one.
    std::string leap = good + std::string(12, '\0');
    leap[testing::kLeapCountAt + 3] = 1;
    const struct {
        const char* what;
        std::string bytes;
        TzifError error;
        const char* message;
    } cases[] = {
        {"not TZif", "TZjf" + good.substr(4), TzifError::NotTzif, "not a TZif file"},
        {"empty", "", TzifError::NotTzif, "not a TZif file"},
        {"cut in the first block", good.substr(0, 50), TzifError::CutShort, "TZif file cut short"},
        {"cut in the second block", good.substr(0, testing::kSecondHeader + 47), TzifError::CutShort,
         "TZif file cut short"},
        {"no types", no_types, TzifError::HeaderOutOfRange, "TZif header out of range"},
        {"transitions backwards", tzif("UTC0", {}, {{200, 0}, {100, 0}}),
         TzifError::TransitionsOutOfOrder, "TZif transitions out of order"},
        {"type out of range", tzif("UTC0", {}, {{100, 1}}), TzifError::TransitionNamesNoType,
         "TZif transition names no type"},
        {"leap seconds", leap, TzifError::LeapSeconds, "TZif file counts leap seconds"},
        {"footer without its newline", good.substr(0, good.size() - 1),
         TzifError::FooterNotTerminated, "TZif footer not terminated"},
        {"footer not a TZ string", tzif("1abc"), TzifError::FooterNotUnderstood,
         "TZ string not understood: 1abc"},
    };
    for (const auto& c : cases) {
        const TzifResult parsed = parse_tzif(c.bytes);
        EXPECT_FALSE(parsed) << c.what;
        EXPECT_EQ(parsed.error, c.error) << c.what;
        EXPECT_EQ(parsed.message, c.message) << c.what;
    }
}

TEST(PosixTz, OffsetsAndRulesOfTheFormsTheDatabaseUses) {
    const struct {
        const char* text;
        std::int32_t std_offset;
        bool has_dst;
        std::int32_t dst_offset;
        int start_month, start_week;
        std::int32_t end_time;
    } cases[] = {
        {"UTC0", 0, false, 0, 0, 0, 7200},
        {"<+0330>-3:30", 12600, false, 0, 0, 0, 7200},
        {"<-03>3", -10800, false, 0, 0, 0, 7200},
        {"EST5EDT,M3.2.0,M11.1.0", -18000, true, -14400, 3, 2, 7200},
        {"EST5EDT", -18000, true, -14400, 3, 2, 7200},  // no rule: the United States one
        {"IST-1GMT0,M10.5.0,M3.5.0/1", 3600, true, 0, 10, 5, 3600},
        {"EET-2EEST,M3.5.0/3,M10.5.0/4", 7200, true, 10800, 3, 5, 14400},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", -7200, true, -3600, 3, 5, 0},
    };
    for (const auto& c : cases) {
        const std::optional<PosixTz> tz = parse_posix_tz(c.text);
        ASSERT_TRUE(tz.has_value()) << c.text;
        EXPECT_EQ(tz->std_offset, c.std_offset) << c.text;
        EXPECT_EQ(tz->has_dst, c.has_dst) << c.text;
        if (!c.has_dst) continue;
        EXPECT_EQ(tz->dst_offset, c.dst_offset) << c.text;
        EXPECT_EQ(tz->start.month, c.start_month) << c.text;
        EXPECT_EQ(tz->start.week, c.start_week) << c.text;
        EXPECT_EQ(tz->end.time, c.end_time) << c.text;
    }
    for (const char* bad : {"", "U0", "UTC", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
                            "EST5EDT,M3.2.7,M11.1.0", "EST5EDT,M3.2.0", "<>0", "EST5EDT,J0,J1",
                            "UTC0 "}) {
        EXPECT_FALSE(parse_posix_tz(bad).has_value()) << '"' << bad << '"';
    }
}

TEST(PosixTz, RuleDatesBecomeUtcInstantsOfTheYear) {
    const PosixTz new_york = *parse_posix_tz("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(posix_start_utc(new_york, 2026), kNewYorkStart2026);
    EXPECT_EQ(posix_end_utc(new_york, 2026), kNewYorkEnd2026);
    // Day 60 is 1 March whether or not the year has a 29 February.
    const PosixTz julian = *parse_posix_tz("XST0XDT,J60/0,J300/0");
    EXPECT_EQ(posix_start_utc(julian, 2024), year_start_utc(2024) + 60 * 86400);
    EXPECT_EQ(posix_start_utc(julian, 2026), year_start_utc(2026) + 59 * 86400);
    const PosixTz zero_based = *parse_posix_tz("XST0XDT,59/0,300/0");
    EXPECT_EQ(posix_start_utc(zero_based, 2024), year_start_utc(2024) + 59 * 86400);
}

TEST(OffsetHistory, FooterRuleContinuesAfterTheLastTransition) {
    const TzifResult parsed = parse_tzif(
        tzif("EST5EDT,M3.2.0,M11.1.0", {{-17762, false}, {-18000, false}}, {{-2717650800, 1}}));
    ASSERT_TRUE(parsed);
    const OffsetHistory history = offset_history(*parsed.data, year_start_utc(2027));
    EXPECT_EQ(history.initial, -17762);
    EXPECT_EQ(history.offset_at(-2717650801), -17762);
    EXPECT_EQ(history.offset_at(-2717650800), -18000);
    EXPECT_EQ(history.offset_at(kNewYorkStart2026 - 1), -18000);
    EXPECT_EQ(history.offset_at(kNewYorkStart2026), -14400);
    EXPECT_EQ(history.offset_at(kNewYorkEnd2026 - 1), -14400);
    EXPECT_EQ(history.offset_at(kNewYorkEnd2026), -18000);
    for (const OffsetChange& change : history.changes) EXPECT_LT(change.at, year_start_utc(2027));
    for (std::size_t i = 1; i < history.changes.size(); ++i) {
        EXPECT_LT(history.changes[i - 1].at, history.changes[i].at);
        EXPECT_EQ(history.changes[i - 1].after, history.changes[i].before);
    }
}

TEST(OffsetHistory, FileWithoutTransitionsTakesTheFootersStandardOffset) {
    const TzifResult parsed = parse_tzif(tzif("<+0530>-5:30"));
    ASSERT_TRUE(parsed);
    const OffsetHistory history = offset_history(*parsed.data, year_start_utc(2030));
    EXPECT_TRUE(history.changes.empty());
    EXPECT_EQ(history.offset_at(year_start_utc(2026)), 19800);
}

}  // namespace
}  // namespace chronomap::tzdb
