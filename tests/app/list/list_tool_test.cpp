/*
 * Calls the list tool's parsers, file-name helpers and report writers directly with fixed input
 * and compares the results with literals or with text rebuilt from the clock functions. Parsing
 * yields an optional value, so a test asserts that it is there before reading its fields. The
 * report tests allocate records, move them into a LocationList and pass a fixed ClockReading, so
 * the computer's clock plays no part. Months count from zero in moments and readings alike: 6 is
 * July. The tests share no state and can run in any order.
 */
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
#include <tuple>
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

// Rejected texts matter as much as accepted ones here: the hour may have one digit, but month and
// day need two, exactly one space parts day from time, and nothing may follow the minutes.
TEST(Moment, ReadsATimeOfDayOnADayAsPeopleNameIt) {
    using Kind = PlanDay::Kind;
    // Expected days are spelled kind, weekday, year, month, day. "2026-07-10 19:30" thus gives
    // weekday 0 and month 6, and "Monday 9:00" gives weekday 1 with the date fields left at their
    // defaults.
    const struct {
        const char* text;
        std::optional<MomentText> expected;
    } cases[] = {
        {"2026-07-10 19:30", MomentText{{Kind::date, 0, 2026, 6, 10}, 19, 30}},
        {"2026-07-10 9:30", MomentText{{Kind::date, 0, 2026, 6, 10}, 9, 30}},
        {"2024-02-29 00:00", MomentText{{Kind::date, 0, 2024, 1, 29}, 0, 0}},
        {"18:00", MomentText{{Kind::today}, 18, 0}},
        {"9:05", MomentText{{Kind::today}, 9, 5}},
        {"0:00", MomentText{{Kind::today}, 0, 0}},
        {"Monday 9:00", MomentText{{Kind::weekday, 1}, 9, 0}},
        {"sat 23:59", MomentText{{Kind::weekday, 6}, 23, 59}},
        {"TOMORROW 7:15", MomentText{{Kind::tomorrow}, 7, 15}},
        {"today 12:00", MomentText{{Kind::today}, 12, 0}},
        {"2025-02-29 12:00", std::nullopt},  // not a leap year
        {"2026-02-30 12:00", std::nullopt},
        {"2026-13-01 12:00", std::nullopt},
        {"2026-07-00 12:00", std::nullopt},
        {"2026-07-10 24:00", std::nullopt},
        {"2026-07-10 12:60", std::nullopt},
        {"2026-07-10", std::nullopt},
        {"2026-7-10 09:30", std::nullopt},
        {"2026-07-10T09:30", std::nullopt},
        {"2026-07-10 09:30:00", std::nullopt},
        {"2026-07-10  9:30", std::nullopt},
        {"9:3", std::nullopt},
        {"123:00", std::nullopt},
        {":30", std::nullopt},
        {"9.30", std::nullopt},
        {" 9:30", std::nullopt},
        {"Mo 9:00", std::nullopt},
        {"Someday 9:00", std::nullopt},
        {"+9:30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<MomentText> got = parse_moment(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        // Both sides are empty here, since the assertion above has just matched them; going on
        // would read a value that does not exist.
        if (!got) continue;
        const MomentText& e = *c.expected;
        // Every field is compared, also those the kind does not use, so the parser must leave them
        // at their defaults: a date must not carry a computed weekday, nor "18:00" a year.
        EXPECT_EQ(std::tie(got->day.kind, got->day.weekday, got->day.year, got->day.month,
                           got->day.day, got->hour, got->minute),
                  std::tie(e.day.kind, e.day.weekday, e.day.year, e.day.month, e.day.day, e.hour,
                           e.minute))
            << c.text;
    }
}

// Takes the vector by value so that tests can pass a braced list. The vector is gone once this
// returns, but the strings it points to are literals and live on.
ParsedArguments parse(std::vector<const char*> arguments) { return parse_arguments(arguments); }

TEST(Arguments, TakeEachOptionInBothSpellings) {
    const ParsedArguments both = parse({"--json", "--file", "a b.dat", "--at", "2026-07-10 19:30",
                                        "--in", "San Francisco", "--hours", "12"});
    // An assertion rather than an expectation, because the lines below dereference the options; on
    // failure the parser's own error is printed.
    ASSERT_TRUE(both.options) << both.error;
    EXPECT_TRUE(both.options->json);
    EXPECT_EQ(both.options->file, "a b.dat");
    ASSERT_TRUE(both.options->at);
    EXPECT_EQ(both.options->at->hour, 19);
    EXPECT_EQ(both.options->in, "San Francisco");
    EXPECT_EQ(both.options->hours, 12);
    EXPECT_FALSE(both.options->help);

    const ParsedArguments joined =
        parse({"--file=x=y", "--at=2026-07-10 08:05", "--in=Asia/Kolkata", "--hours=168"});
    ASSERT_TRUE(joined.options) << joined.error;
    // Only the first '=' parts the option from its value, so "--file=x=y" names the file "x=y".
    EXPECT_EQ(joined.options->file, "x=y");
    EXPECT_EQ(joined.options->at->minute, 5);
    EXPECT_EQ(joined.options->in, "Asia/Kolkata");
    // 168 is the largest count accepted; the usage-error test below refuses 169.
    EXPECT_EQ(joined.options->hours, 168);
    EXPECT_FALSE(joined.options->json);

    // No arguments at all is a valid call, not a usage error, and leaves the optional values
    // unset.
    const ParsedArguments none = parse({});
    ASSERT_TRUE(none.options);
    EXPECT_FALSE(none.options->file || none.options->at || none.options->json);
}

TEST(Arguments, UsageErrorsSayWhatIsWrong) {
    // A value that is missing at the end of the line and one left empty after '=' give the same
    // message. A moment that is missing and one that cannot be read give different ones, the
    // latter quoting the text. "--help" does not excuse an unknown argument after it, and
    // "--jsonx" is not taken as "--json".
    const struct {
        std::vector<const char*> arguments;
        std::string error;
    } cases[] = {
        {{"--list"}, "unknown argument '--list'"},
        {{"x"}, "unknown argument 'x'"},
        {{"--help", "extra"}, "unknown argument 'extra'"},
        {{"--jsonx"}, "unknown argument '--jsonx'"},
        {{"--file"}, "--file needs a file name"},
        {{"--file="}, "--file needs a file name"},
        {{"--at"}, std::string("--at needs a moment ") + kMomentFormat},
        {{"--at", "2026-02-30 10:00"}, std::string("--at '2026-02-30 10:00' is not a moment ") + kMomentFormat},
        {{"--at=tomorrow"}, std::string("--at 'tomorrow' is not a moment ") + kMomentFormat},
        {{"--in", "Berlin"}, "--in needs --at, the time there"},
        {{"--at", "9:00", "--in="}, "--in needs a place: a listed name or a zone such as Asia/Kolkata"},
        {{"--hours", "0"}, "--hours needs a number of hours, 1 to 168"},
        {{"--hours=169"}, "--hours needs a number of hours, 1 to 168"},
        {{"--hours", "-3"}, "--hours needs a number of hours, 1 to 168"},
        {{"--hours"}, "--hours needs a number of hours, 1 to 168"},
    };
    for (const auto& c : cases) {
        const ParsedArguments got = parse(c.arguments);
        EXPECT_FALSE(got.options) << c.error;
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(PlacesFile, NamedThenHereThenTheDataFolder) {
    const std::string named = "/tmp/mine.dat";
    // The second argument says that the current folder has a places file; a named file wins even
    // then, and the folders given after it are not used.
    EXPECT_EQ(places_file(&named, true, "/x", "/home/u"), named);
    EXPECT_EQ(places_file(nullptr, true, "/x", "/home/u"), "./chronomp.dat");
    EXPECT_EQ(places_file(nullptr, false, "/x", "/home/u"), "/x/chronomap/chronomp.dat");
    // An empty XDG_DATA_HOME counts as unset, as ${XDG_DATA_HOME:-...} does.
    EXPECT_EQ(places_file(nullptr, false, "", "/home/u"),
              "/home/u/.local/share/chronomap/chronomp.dat");
    // A null pointer stands for a variable that is not set and leads to the same fallback under
    // the home folder as the empty string above.
    EXPECT_EQ(places_file(nullptr, false, nullptr, "/home/u"),
              "/home/u/.local/share/chronomap/chronomp.dat");
}

TEST(PlacesFile, AFileNameOnStderrCannotBreakTheLineOrReachTheTerminal) {
    // The length 12 is given because the text holds a NUL, where a view made from the bare literal
    // would end. A backslash in the name is doubled, so a name that really contains the four
    // characters \x1B cannot be mistaken for an escaped control byte. Valid UTF-8 such as U+00A0
    // passes unchanged.
    const struct {
        std::string_view path, shown;
    } cases[] = {
        {"/home/u/Z\xC3\xBCrich/chronomp.dat", "/home/u/Z\xC3\xBCrich/chronomp.dat"},
        {std::string_view("a\nb\tc\x1B[2J\x7F\0d", 12), "a\\x0Ab\\x09c\\x1B[2J\\x7F\\x00d"},
        // U+009B is the one-byte Control Sequence Introducer.
        {"x\xC2\x9B" "31m \xC2\xA0", "x\\xC2\\x9B31m \xC2\xA0"},
        {"back\\x1B", "back\\\\x1B"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown_file_name(c.path), c.shown) << c.shown;
}

// Copies the bytes as they are and writes no terminator, so the name ends where the field that
// place("") left is already zero. The caller must keep the bytes within the name field, as the
// length is not checked here.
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

// The report reads names eight bytes at a time: every length up to the whole
// field, with an odd byte first, last or past the NUL, shows as one name alone.
TEST(Report, NamesOfEveryLengthShowAsTheirOwnWhateverTheirBytes) {
    LocationList list;
    std::vector<Location> made;
    // The upper bound is included on purpose: at kNameSize the name fills the field and no NUL
    // ends it, so a reader has to stop at the field's end.
    for (std::size_t length = 0; length <= static_cast<std::size_t>(kNameSize); ++length)
        for (const int odd : {-1, 0, 1, 2}) {  // none, first byte, last byte, past the end
            // Every record gets the same offset and rule, which is why one clock text computed
            // later serves for all the lines.
            Location r = place("", 2.0f);
            std::memset(r.name, 0, sizeof r.name);
            for (std::size_t k = 0; k < length; ++k) r.name[k] = static_cast<char>('a' + k % 26);
            if (odd == 0 && length > 0) r.name[0] = '\x1B';
            if (odd == 1 && length > 0) r.name[length - 1] = '\xE9';
            // name[length] stays NUL, so the stray byte goes one further and needs room there. At
            // length kNameSize - 2 both writes hit the last byte and \x01 remains; at length 0 the
            // name is empty with rubbish behind it.
            if (odd == 2 && length + 1 < static_cast<std::size_t>(kNameSize)) {
                r.name[length + 1] = '\x7F';
                r.name[kNameSize - 1] = '\x01';
            }
            made.push_back(r);
            RecordPtr record = allocate_record();
            ASSERT_NE(record, nullptr);
            *record = r;
            ASSERT_GE(list.add(std::move(record)), 0);
        }
    const Location local = place("Local", 0.0f);
    const ClockReading at{2026, 6, 10, 12, 0, 0};
    const std::string report = text_report(list, local, false, at);
    char clock[kClockTextSize];
    clock_text(made[0], local, false, at, clock, sizeof clock);
    // The first line is the local clock, so the places start after the first newline.
    std::size_t line_start = report.find('\n') + 1;
    for (int i = 0; i < list.count(); ++i) {
        const std::size_t line_end = report.find('\n', line_start);
        ASSERT_NE(line_end, std::string::npos);
        // The name is taken from the list rather than from made[i], so the comparison follows
        // whatever order the list keeps. Matching the whole line also shows that no byte from past
        // the NUL slipped in.
        EXPECT_EQ(report.substr(line_start, line_end - line_start), terminal_name(*list.at(i)) + "\t" + clock)
            << i;
        line_start = line_end + 1;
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
    // Guards the test itself: the full text has 51 characters, and if the buffer ever grew to hold
    // them all, nothing would be cut and the checks below would prove nothing.
    ASSERT_GT(whole.size(), kLineTextSize - 1);
    // One byte of the buffer goes to the terminating NUL, hence the - 1. Text and JSON must both
    // cut at this same point.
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
    // Friday 23:59 at offset 0 plus nine hours is 08:59 on Saturday, so weekday and date must both
    // move on for Tokyo while the local line stays on Friday.
    const ClockReading at{2026, 6, 10, 23, 59, 0};
    EXPECT_EQ(text_report(list, local, true, at),
              "23:59 Hrs  Fri\nTokyo\t08:59 Hrs  Sat\nLocal TimeZone: GMT+0.00 Hrs\n");
    EXPECT_EQ(json_report(list, local, true, at),
              "{\n"
              "  \"local_clock\": \"23:59 Hrs  Fri\",\n"
              "  \"zone_status\": \"Local TimeZone: GMT+0.00 Hrs\",\n"
              "  \"places\": [\n"
              "    {\"name\": \"Tokyo\", \"clock\": \"08:59 Hrs  Sat\", \"gmt_offset_hours\": 9, "
              "\"daylight_saving\": false, \"wall_time\": \"2026-07-11T08:59\", "
              "\"utc_offset_hours\": 9, \"wall_time_offset\": \"+09:00\"}\n"
              "  ]\n"
              "}\n");
}

TEST(Report, OffsetsReadAsStdToCharsWritesTheirHours) {
    // The reference is the shortest text that reads back as the same double. to_chars picks fixed
    // or scientific by length, fixed on a tie: 36,000,000 seconds gives "10000", 360,000,000 gives
    // "1e+05" and 432,000,000 gives "120000". It writes no NUL, so the string is built up to
    // end.ptr.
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
    // Covers the full range up to a million hours either way. The engine above has a fixed seed,
    // so a failing value comes up again on the next run with the same library.
    std::uniform_int_distribution<std::int64_t> any(-3'600'000'000LL, 3'600'000'000LL);
    for (int i = 0; i < 20000; ++i) cases.push_back(any(random));
    // Asserting stops at the first mismatch instead of reporting thousands of them.
    for (const std::int64_t s : cases) ASSERT_EQ(json_hours(s), expected(s)) << s << " seconds";
}

// gmt_offset_hours stays the record's standard offset, as scripts read it;
// the other two carry the daylight hour the wall time includes.
TEST(Report, JsonGivesTheWallTimesOwnOffsetBesideTheStandardOne) {
    LocationList list;
    for (const Location& r : {place("Adelaide", 9.5f), place("St John's", -3.5f, kMethodNorthAmerican),
                              place("Odd", 5.555f)}) {
        RecordPtr record = allocate_record();
        ASSERT_NE(record, nullptr);
        *record = r;
        ASSERT_GE(list.add(std::move(record)), 0);
    }
    const std::string json =
        json_report(list, place("Local", 0), true, ClockReading{2026, 6, 10, 12, 0, 0});
    // St John's shows the difference: -3.5 standard plus the daylight hour is -2.5, and 12:00 at
    // offset 0 becomes 09:30. For the odd offset the fraction of a second is dropped before either
    // field is written, so 19997 / 3600 and +05:33:17 agree.
    for (const char* fields : {
             "\"gmt_offset_hours\": 9.5, \"daylight_saving\": false, \"wall_time\": "
             "\"2026-07-10T21:30\", \"utc_offset_hours\": 9.5, \"wall_time_offset\": \"+09:30\"",
             "\"gmt_offset_hours\": -3.5, \"daylight_saving\": true, \"wall_time\": "
             "\"2026-07-10T09:30\", \"utc_offset_hours\": -2.5, \"wall_time_offset\": \"-02:30\"",
             // 5.555 hours as a float is 19997 whole seconds.
             "\"utc_offset_hours\": 5.554722222222222, \"wall_time_offset\": \"+05:33:17\"",
         })
        EXPECT_NE(json.find(fields), std::string::npos) << fields << "\n" << json;
    EXPECT_EQ(utc_offset_text(0), "+00:00");
    // The sign must survive although the hour part is zero.
    EXPECT_EQ(utc_offset_text(-45 * 60), "-00:45");
    // Two digits is the least width for hours, not the most: 3,600,000,000 seconds is a million
    // hours.
    EXPECT_EQ(utc_offset_text(3'600'000'000LL), "+1000000:00");
}

// Many zones, each shared by three places, over a long list: every line shows
// its own place's clock, as the window computes it.
TEST(Report, EveryPlaceShowsItsOwnClockAmongManySharedZones) {
    LocationList list;
    int made = 0;
    // Quarter hours from -12 to +14 make 105 offsets; with four rules and three copies that is
    // 1260 places in 420 zones.
    for (int quarter = -48; quarter <= 56; ++quarter) {
        // The last rule differs from the North American only in its end month.
        for (int rule = 0; rule < 4; ++rule) {
            for (int copy = 0; copy < 3; ++copy) {
                RecordPtr record = allocate_record();
                ASSERT_NE(record, nullptr);
                const std::string name = "Place " + std::to_string(made++);
                // Index 3 repeats the North American method, and its end date is changed below.
                // Grouping places by offset and method alone would give these the clock of index
                // 1.
                const std::int16_t methods[] = {kMethodNone, kMethodNorthAmerican, kMethodEuropean,
                                                kMethodNorthAmerican};
                *record = place(name, static_cast<float>(quarter) / 4.0f, methods[rule]);
                if (rule == 3) {
                    // Reads the date, changes the month and writes it back, so the rest of the end
                    // rule stays as it was.
                    RuleDate end = get_rule_date(record->dst_end);
                    end.month = 9;
                    set_rule_date(record->dst_end, end);
                }
                ASSERT_GE(list.add(std::move(record)), 0);
            }
        }
    }
    const Location local = place("Local", -5.0f, kMethodNorthAmerican);
    // 01:59 on 8 March 2026 is the last minute before North American clocks go forward. At 23:59
    // in July, places further east are already on the next day. On 20 October North American
    // daylight time is still running.
    for (const ClockReading at : {ClockReading{2026, 2, 8, 1, 59, 0}, ClockReading{2026, 6, 10, 23, 59, 0},
                                  ClockReading{2026, 9, 20, 12, 0, 0}}) {
        std::string expected;
        char line[kLineTextSize];
        local_clock_text(local, false, at, line, sizeof line);
        expected.append(line).append("\n");
        // Each place is computed on its own through clock_text, so a clock wrongly shared between
        // zones in the report shows up as a difference.
        for (int i = 0; i < list.count(); ++i) {
            char clock[kClockTextSize];
            clock_text(*list.at(i), local, false, at, clock, sizeof clock);
            expected.append(list.at(i)->name).append("\t").append(clock).append("\n");
        }
        zone_status_text(local, at, line, sizeof line);
        expected.append(line).append("\n");

        // Comparing the whole report also catches a line that is missing, repeated or out of the
        // list's order.
        EXPECT_EQ(text_report(list, local, false, at), expected);
    }
}

}  // namespace
}  // namespace chronomap::list_tool
