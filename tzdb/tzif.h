// Compiled time-zone files (TZif, RFC 8536) and their POSIX TZ footer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chronomap::tzdb {

// One date of a POSIX rule: "Jn" (1..365, no leap day), "n" (0..365) or "Mm.w.d".
struct PosixDate {
    enum class Kind { Julian1, Julian0, MonthWeekDay };
    Kind kind = Kind::MonthWeekDay;
    int day = 0;      // Julian forms
    int month = 0;    // 1..12
    int week = 0;     // 1..5, 5 = last
    int weekday = 0;  // 0 Sunday
    std::int32_t time = 7200;  // seconds after local midnight, may be negative or past 24h
};

struct PosixTz {
    std::int32_t std_offset = 0;  // seconds east of UTC
    bool has_dst = false;
    std::int32_t dst_offset = 0;
    PosixDate start, end;
};

// "EST5EDT,M3.2.0,M11.1.0", "<+0330>-3:30", "IST-1GMT0,M10.5.0,M3.5.0/1"...
// nullopt when the text is not a TZ string this reader understands.
[[nodiscard]] std::optional<PosixTz> parse_posix_tz(std::string_view text);

// UTC instants at which the rule's daylight saving starts and ends in a year.
[[nodiscard]] std::int64_t posix_start_utc(const PosixTz& tz, int year);
[[nodiscard]] std::int64_t posix_end_utc(const PosixTz& tz, int year);

struct TzType {
    std::int32_t utoff;
    bool isdst;
};

struct TzData {
    std::vector<std::int64_t> times;        // transition instants, UTC
    std::vector<std::uint8_t> type_index;   // type after each transition
    std::vector<TzType> types;              // types[0] holds before the first transition
    std::string footer;                     // TZ string after the data ("" when none)
    std::optional<PosixTz> rule;            // parsed footer
};

enum class TzifError {
    NotTzif,
    CutShort,
    HeaderOutOfRange,
    TransitionsOutOfOrder,
    TransitionNamesNoType,
    LeapSeconds,
    FooterNotTerminated,
    FooterNotUnderstood,
};

// A whole file's data, or why there is none.
struct TzifResult {
    std::optional<TzData> data;
    TzifError error = TzifError::NotTzif;  // meaningful only without data
    std::string message;                   // the error for a person, e.g. "TZif file cut short"

    [[nodiscard]] explicit operator bool() const { return data.has_value(); }
};

// Parses a whole TZif file (the 64-bit block of version 2 and later, else the
// 32-bit one). Files that count leap seconds are refused: wall clocks do not.
[[nodiscard]] TzifResult parse_tzif(std::string_view bytes);

// A change of the UTC offset; changes of abbreviation or flag alone are dropped.
struct OffsetChange {
    std::int64_t at;  // UTC
    std::int32_t before;
    std::int32_t after;
};

// Every change of offset up to a moment, in order, and the offset before them.
struct OffsetHistory {
    std::int32_t initial = 0;
    std::vector<OffsetChange> changes;

    // The offset in effect at the UTC instant t.
    [[nodiscard]] std::int32_t offset_at(std::int64_t t) const;
};

// The changes before the UTC instant until, from the explicit transitions and,
// after the last of them, from the footer's rule.
[[nodiscard]] OffsetHistory offset_history(const TzData& tz, std::int64_t until);

// Seconds of 00:00 UTC on 1 January of a year.
[[nodiscard]] std::int64_t year_start_utc(int year);

}  // namespace chronomap::tzdb
