#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/list_tool/options.h"
#include "app/list_tool/places_file.h"
#include "app/list_tool/report.h"
#include "list/location_list.h"
#include "tests/support/places.h"
#include "zone/alloc.h"
#include "zone/clock_text.h"

namespace chronomap::list_tool {
namespace {

using testing_support::place;

TEST(Moment, ReadsOnlyRealMomentsInTheExactLayout) {
    const struct {
        const char* text;
        std::optional<ClockReading> expected;
    } cases[] = {
        {"2026-07-10 19:30", ClockReading{2026, 6, 10, 19, 30, 0}},
        {"2024-02-29 00:00", ClockReading{2024, 1, 29, 0, 0, 0}},
        {"1999-12-31 23:59", ClockReading{1999, 11, 31, 23, 59, 0}},
        {"2025-02-29 12:00", std::nullopt},  // not a leap year
        {"2026-02-30 12:00", std::nullopt},
        {"2026-04-31 12:00", std::nullopt},
        {"2026-13-01 12:00", std::nullopt},
        {"2026-00-10 12:00", std::nullopt},
        {"2026-07-00 12:00", std::nullopt},
        {"2026-07-10 24:00", std::nullopt},
        {"2026-07-10 12:60", std::nullopt},
        {"2026-07-10", std::nullopt},
        {"2026-07-10 9:30", std::nullopt},
        {"2026-7-10 09:30", std::nullopt},
        {"2026-07-10T09:30", std::nullopt},
        {"2026-07-10 09:30:00", std::nullopt},
        {"2026-07-10 09:30x", std::nullopt},
        {" 2026-07-10 09:30", std::nullopt},
        {"2026-07-1a 09:30", std::nullopt},
        {"+026-07-10 09:30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<ClockReading> got = parse_moment(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (!got) continue;
        EXPECT_EQ(std::memcmp(&*got, &*c.expected, sizeof *got), 0) << c.text;
    }
}

ParsedArguments parse(std::vector<const char*> arguments) { return parse_arguments(arguments); }

TEST(Arguments, TakeEachOptionInBothSpellings) {
    const ParsedArguments both = parse({"--json", "--file", "a b.dat", "--at", "2026-07-10 19:30"});
    ASSERT_TRUE(both.options) << both.error;
    EXPECT_TRUE(both.options->json);
    EXPECT_EQ(both.options->file, "a b.dat");
    ASSERT_TRUE(both.options->at);
    EXPECT_EQ(both.options->at->hour, 19);
    EXPECT_FALSE(both.options->help);

    const ParsedArguments joined = parse({"--file=x=y", "--at=2026-07-10 08:05"});
    ASSERT_TRUE(joined.options) << joined.error;
    EXPECT_EQ(joined.options->file, "x=y");
    EXPECT_EQ(joined.options->at->minute, 5);
    EXPECT_FALSE(joined.options->json);

    const ParsedArguments none = parse({});
    ASSERT_TRUE(none.options);
    EXPECT_FALSE(none.options->file || none.options->at || none.options->json);
}

TEST(Arguments, UsageErrorsSayWhatIsWrong) {
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{"--list"}, "unknown argument '--list'"},
        {{"x"}, "unknown argument 'x'"},
        {{"--help", "extra"}, "unknown argument 'extra'"},
        {{"--jsonx"}, "unknown argument '--jsonx'"},
        {{"--file"}, "--file needs a file name"},
        {{"--file="}, "--file needs a file name"},
        {{"--at"}, "--at needs a moment 'YYYY-MM-DD HH:MM'"},
        {{"--at", "2026-02-30 10:00"}, "--at '2026-02-30 10:00' is not a moment 'YYYY-MM-DD HH:MM'"},
        {{"--at=tomorrow"}, "--at 'tomorrow' is not a moment 'YYYY-MM-DD HH:MM'"},
    };
    for (const auto& c : cases) {
        const ParsedArguments got = parse(c.arguments);
        EXPECT_FALSE(got.options) << c.error;
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(PlacesFile, NamedThenHereThenTheDataFolder) {
    const std::string named = "/tmp/mine.dat";
    EXPECT_EQ(places_file(&named, true, "/x", "/home/u"), named);
    EXPECT_EQ(places_file(nullptr, true, "/x", "/home/u"), "./chronomp.dat");
    EXPECT_EQ(places_file(nullptr, false, "/x", "/home/u"), "/x/chronomap/chronomp.dat");
    // An empty XDG_DATA_HOME counts as unset, as ${XDG_DATA_HOME:-...} does.
    EXPECT_EQ(places_file(nullptr, false, "", "/home/u"),
              "/home/u/.local/share/chronomap/chronomp.dat");
    EXPECT_EQ(places_file(nullptr, false, nullptr, "/home/u"),
              "/home/u/.local/share/chronomap/chronomp.dat");
}

Location named_place(std::string_view bytes, float offset = 0) {
    Location r = place("", offset);
    std::memcpy(r.name, bytes.data(), bytes.size());
    return r;
}

TEST(Names, ControlCharactersReachNoTerminalButJsonKeepsThem) {
    const struct {
        std::string_view bytes;
        const char* terminal;
        const char* json;
    } cases[] = {
        {"Z\xFCrich", "Z\xC3\xBCrich", "\"Z\xC3\xBCrich\""},
        {"a\nb\tc\rd", "a?b?c?d", "\"a\\u000Ab\\u0009c\\u000Dd\""},
        {"\x1B[31mred", "?[31mred", "\"\\u001B[31mred\""},
        {"\x7F\x81\x8D\x8F\x90\x9D", "??????",
         "\"\\u007F\\u0081\\u008D\\u008F\\u0090\\u009D\""},
        // Bytes 0x80..0x9F that Windows-1252 assigns are printable.
        {"\x80\x8E\x9F", "\xE2\x82\xAC\xC5\xBD\xC5\xB8", "\"\xE2\x82\xAC\xC5\xBD\xC5\xB8\""},
        {"say \"hi\" \\ bye", "say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
    };
    for (const auto& c : cases) {
        const Location r = named_place(c.bytes);
        EXPECT_EQ(terminal_name(r), c.terminal);
        EXPECT_EQ(json_name(r), c.json);
    }
}

TEST(Report, AnOddOffsetsStatusLineIsCutWhereTheWindowCutsIt) {
    // A huge offset shows as its clamped value; with daylight saving on in July
    // the line is longer than the window's buffer.
    Location local = make_default_local();
    local.gmt_offset = -1e30F;
    LocationList none;
    const ClockReading july{2026, 6, 10, 12, 0, 0};
    const std::string report = text_report(none, local, false, july);
    const std::string status = report.substr(report.find('\n') + 1);
    const std::string whole = "Local TimeZone: GMT-1000000.00 Hrs+Daylight Savings";
    ASSERT_GT(whole.size(), kLineTextSize - 1);
    const std::string cut = whole.substr(0, kLineTextSize - 1);
    EXPECT_EQ(status, cut + "\n");
    const std::string json = json_report(none, local, false, july);
    EXPECT_NE(json.find("\"zone_status\": \"" + cut + "\",\n"), std::string::npos) << json;
}

TEST(Report, TextAndJsonShowTheGivenMomentOverMidnight) {
    LocationList list;
    RecordPtr tokyo = allocate_record();
    ASSERT_NE(tokyo, nullptr);
    *tokyo = place("Tokyo", 9);
    ASSERT_GE(list.add(std::move(tokyo)), 0);
    const Location local = place("Local", 0);
    const ClockReading at{2026, 6, 10, 23, 59, 0};
    EXPECT_EQ(text_report(list, local, true, at),
              "23:59 Hrs  Fri\nTokyo\t08:59 Hrs  Sat\nLocal TimeZone: GMT+0.00 Hrs\n");
    EXPECT_EQ(json_report(list, local, true, at),
              "{\n"
              "  \"local_clock\": \"23:59 Hrs  Fri\",\n"
              "  \"zone_status\": \"Local TimeZone: GMT+0.00 Hrs\",\n"
              "  \"places\": [\n"
              "    {\"name\": \"Tokyo\", \"clock\": \"08:59 Hrs  Sat\", \"gmt_offset_hours\": 9, "
              "\"daylight_saving\": false, \"wall_time\": \"2026-07-11T08:59\"}\n"
              "  ]\n"
              "}\n");
}

TEST(Report, OffsetsReadAsStdToCharsWritesTheirHours) {
    const auto expected = [](std::int64_t seconds) {
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(seconds) / 3600.0);
        return std::string(text, end.ptr);
    };
    std::vector<std::int64_t> cases;
    // Every second of four hours either side...
    for (std::int64_t s = -4 * 3600; s <= 4 * 3600; ++s) cases.push_back(s);
    // ...the ends offset_seconds clamps to, and where the shorter text turns
    // scientific (100000 hours) or goes back to fixed.
    for (const std::int64_t s : {3'600'000'000LL, 360'000'000LL, 36'000'000LL, 432'000'000LL,
                                 3'599'999'999LL, 1LL, 9LL, 36LL, 359'999'999LL})
        for (const std::int64_t sign : {1, -1}) cases.push_back(sign * s);
    // ...and a spread of the rest.
    std::mt19937_64 random(20260710);
    std::uniform_int_distribution<std::int64_t> any(-3'600'000'000LL, 3'600'000'000LL);
    for (int i = 0; i < 20000; ++i) cases.push_back(any(random));
    for (const std::int64_t s : cases) ASSERT_EQ(json_hours(s), expected(s)) << s << " seconds";
}

// Far more zones than a report keeps worked out, each shared by three places,
// over a long list: every line still shows its own place's clock.
TEST(Report, EveryPlaceShowsItsOwnClockAmongManySharedZones) {
    LocationList list;
    int made = 0;
    for (int quarter = -48; quarter <= 56; ++quarter) {
        // The last rule differs from the North American only in its end month.
        for (int rule = 0; rule < 4; ++rule) {
            for (int copy = 0; copy < 3; ++copy) {
                RecordPtr record = allocate_record();
                ASSERT_NE(record, nullptr);
                const std::string name = "Place " + std::to_string(made++);
                const std::int16_t methods[] = {kMethodNone, kMethodNorthAmerican, kMethodEuropean,
                                                kMethodNorthAmerican};
                *record = place(name, static_cast<float>(quarter) / 4.0f, methods[rule]);
                if (rule == 3) {
                    RuleDate end = get_rule_date(record->dst_end);
                    end.month = 9;
                    set_rule_date(record->dst_end, end);
                }
                ASSERT_GE(list.add(std::move(record)), 0);
            }
        }
    }
    const Location local = place("Local", -5.0f, kMethodNorthAmerican);
    for (const ClockReading at : {ClockReading{2026, 2, 8, 1, 59, 0}, ClockReading{2026, 6, 10, 23, 59, 0},
                                  ClockReading{2026, 9, 20, 12, 0, 0}}) {
        std::string expected;
        char line[kLineTextSize];
        local_clock_text(local, false, at, line, sizeof line);
        expected.append(line).append("\n");
        for (int i = 0; i < list.count(); ++i) {
            char clock[kClockTextSize];
            clock_text(*list.at(i), local, false, at, clock, sizeof clock);
            expected.append(list.at(i)->name).append("\t").append(clock).append("\n");
        }
        zone_status_text(local, at, line, sizeof line);
        expected.append(line).append("\n");

        std::vector<std::string> pieces;
        ASSERT_TRUE(write_text_report(list, local, false, at, [&pieces](std::string_view piece) {
            pieces.emplace_back(piece);
            return true;
        }));
        EXPECT_GT(pieces.size(), 1u) << "a list this long is handed on in pieces";
        std::string whole;
        for (const std::string& piece : pieces) whole += piece;
        EXPECT_EQ(whole, expected);
        EXPECT_EQ(text_report(list, local, false, at), expected);
    }
}

TEST(Report, AWriteThatFailsStopsTheReport) {
    LocationList list;
    for (int i = 0; i < 2000; ++i) {
        RecordPtr record = allocate_record();
        ASSERT_NE(record, nullptr);
        *record = place("Somewhere with a long name " + std::to_string(i), 1.0f);
        ASSERT_GE(list.add(std::move(record)), 0);
    }
    int calls = 0;
    EXPECT_FALSE(write_text_report(list, place("Local", 0), true, ClockReading{2026, 6, 10, 12, 0, 0},
                                   [&calls](std::string_view) {
                                       ++calls;
                                       return false;
                                   }));
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace chronomap::list_tool
