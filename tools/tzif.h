// Reading compiled time-zone files (TZif, RFC 8536) and their POSIX TZ footer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chronomap::predef {

// One date of a POSIX rule: "Jn" (1..365, no leap day), "n" (0..365) or "Mm.w.d".
struct PosixDate {
    enum Kind { Julian1, Julian0, MonthWeekDay } kind = MonthWeekDay;
    int day = 0;    // Julian forms
    int month = 0;  // 1..12
    int week = 0;   // 1..5, 5 = last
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
std::optional<PosixTz> parse_posix_tz(std::string_view text);

// UTC instants at which the rule's daylight saving starts and ends in year y.
std::int64_t posix_start_utc(const PosixTz& tz, int year);
std::int64_t posix_end_utc(const PosixTz& tz, int year);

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

// Parses a whole TZif file (the 64-bit block of version 2 and later, else the
// 32-bit one). Returns false with a reason in error.
bool parse_tzif(const std::string& bytes, TzData& out, std::string& error);

// A change of the UTC offset; changes of abbreviation or flag alone are dropped.
struct OffsetChange {
    std::int64_t at;  // UTC
    std::int32_t before;
    std::int32_t after;
};

// Every change of offset up to (not including) the UTC instant until, from the
// explicit transitions and, after the last of them, from the footer's rule.
// initial receives the offset before the first change.
std::vector<OffsetChange> offset_changes(const TzData& tz, std::int64_t until,
                                         std::int32_t& initial);

// The offset in effect at t, given the result of offset_changes.
std::int32_t offset_at(const std::vector<OffsetChange>& changes, std::int32_t initial,
                       std::int64_t t);

// Seconds of 00:00 UTC on 1 January of year y.
std::int64_t year_start_utc(int year);

}  // namespace chronomap::predef
