#include "tzdb/tzif.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace chronomap::tzdb {

namespace {

using namespace std::chrono;

std::int64_t days_of(const year_month_day& date) {
    return sys_days{date}.time_since_epoch().count();
}

int year_of(std::int64_t utc) {
    return static_cast<int>(year_month_day{sys_days{floor<days>(seconds{utc})}}.year());
}

// --- POSIX TZ strings -------------------------------------------------------

struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    bool done() const { return at >= text.size(); }
    char peek() const { return done() ? '\0' : text[at]; }
};

bool parse_name(Cursor& cursor) {
    if (cursor.peek() == '<') {
        std::size_t close = cursor.text.find('>', cursor.at);
        if (close == std::string_view::npos || close == cursor.at + 1) return false;
        cursor.at = close + 1;
        return true;
    }
    std::size_t start = cursor.at;
    while (!cursor.done() && ((cursor.peek() >= 'A' && cursor.peek() <= 'Z') ||
                         (cursor.peek() >= 'a' && cursor.peek() <= 'z')))
        ++cursor.at;
    return cursor.at - start >= 3;
}

bool parse_number(Cursor& cursor, int max, int& out) {
    if (cursor.peek() < '0' || cursor.peek() > '9') return false;
    int value = 0;
    while (cursor.peek() >= '0' && cursor.peek() <= '9') {
        value = value * 10 + (cursor.peek() - '0');
        if (value > max) return false;
        ++cursor.at;
    }
    out = value;
    return true;
}

// [+-]hh[:mm[:ss]] as seconds.
bool parse_hms(Cursor& cursor, int max_hours, std::int32_t& out) {
    int sign = 1;
    if (cursor.peek() == '+' || cursor.peek() == '-') {
        if (cursor.peek() == '-') sign = -1;
        ++cursor.at;
    }
    int hours = 0, minutes = 0, seconds = 0;
    if (!parse_number(cursor, max_hours, hours)) return false;
    if (cursor.peek() == ':') {
        ++cursor.at;
        if (!parse_number(cursor, 59, minutes)) return false;
        if (cursor.peek() == ':') {
            ++cursor.at;
            if (!parse_number(cursor, 59, seconds)) return false;
        }
    }
    out = sign * (hours * 3600 + minutes * 60 + seconds);
    return true;
}

bool parse_date(Cursor& cursor, PosixDate& date) {
    if (cursor.peek() == 'J') {
        ++cursor.at;
        date.kind = PosixDate::Kind::Julian1;
        if (!parse_number(cursor, 365, date.day) || date.day < 1) return false;
    } else if (cursor.peek() == 'M') {
        ++cursor.at;
        date.kind = PosixDate::Kind::MonthWeekDay;
        if (!parse_number(cursor, 12, date.month) || date.month < 1 || cursor.peek() != '.') return false;
        ++cursor.at;
        if (!parse_number(cursor, 5, date.week) || date.week < 1 || cursor.peek() != '.') return false;
        ++cursor.at;
        if (!parse_number(cursor, 6, date.weekday)) return false;
    } else {
        date.kind = PosixDate::Kind::Julian0;
        if (!parse_number(cursor, 365, date.day)) return false;
    }
    date.time = 7200;
    if (cursor.peek() == '/') {
        ++cursor.at;
        if (!parse_hms(cursor, 167, date.time)) return false;
    }
    return true;
}

// Days since 1970 of the rule date in a year (its local midnight). Week 4 is
// the fourth weekday, which a record's rule cannot name, so this stays apart
// from the record's rule day.
std::int64_t posix_date_day(const PosixDate& date, int in_year) {
    const year y{in_year};
    switch (date.kind) {
        case PosixDate::Kind::Julian1: {
            // 1..365, 29 February never counted
            std::int64_t day = days_of(y / January / 1) + date.day - 1;
            if (y.is_leap() && date.day >= 60) ++day;
            return day;
        }
        case PosixDate::Kind::Julian0:
            return days_of(y / January / 1) + date.day;
        case PosixDate::Kind::MonthWeekDay:
        default: {
            const month in_month{static_cast<unsigned>(date.month)};
            const weekday on{static_cast<unsigned>(date.weekday)};
            if (date.week == 5) return days_of(year_month_day{y / in_month / on[last]});
            return days_of(year_month_day{y / in_month / on[static_cast<unsigned>(date.week)]});
        }
    }
}

// --- TZif ----------------------------------------------------------------------

std::uint32_t be32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}
std::int64_t be64(const unsigned char* bytes) {
    const std::uint64_t value = (std::uint64_t{be32(bytes)} << 32) | be32(bytes + 4);
    return static_cast<std::int64_t>(value);
}

struct Header {
    std::uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
    char version;
};

bool read_header(std::string_view bytes, std::size_t at, Header& header) {
    if (bytes.size() < at + 44 || std::memcmp(bytes.data() + at, "TZif", 4) != 0) return false;
    auto field = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    header.version = static_cast<char>(field[4]);
    header.isutcnt = be32(field + 20);
    header.isstdcnt = be32(field + 24);
    header.leapcnt = be32(field + 28);
    header.timecnt = be32(field + 32);
    header.typecnt = be32(field + 36);
    header.charcnt = be32(field + 40);
    return true;
}

std::uint64_t block_size(const Header& header, int time_size) {
    return std::uint64_t{header.timecnt} * time_size + header.timecnt + std::uint64_t{header.typecnt} * 6 +
           header.charcnt + std::uint64_t{header.leapcnt} * (time_size + 4) + header.isstdcnt + header.isutcnt;
}

}  // namespace

std::optional<PosixTz> parse_posix_tz(std::string_view text) {
    Cursor cursor{text};
    PosixTz tz;
    std::int32_t west = 0;
    if (!parse_name(cursor) || !parse_hms(cursor, 24, west)) return std::nullopt;
    tz.std_offset = -west;  // POSIX counts west positive
    if (cursor.done()) return tz;
    if (!parse_name(cursor)) return std::nullopt;
    tz.has_dst = true;
    tz.dst_offset = tz.std_offset + 3600;
    if (!cursor.done() && cursor.peek() != ',') {
        if (!parse_hms(cursor, 24, west)) return std::nullopt;
        tz.dst_offset = -west;
    }
    if (cursor.done()) {
        // No rule given: the traditional United States one.
        tz.start = {PosixDate::Kind::MonthWeekDay, 0, 3, 2, 0, 7200};
        tz.end = {PosixDate::Kind::MonthWeekDay, 0, 11, 1, 0, 7200};
        return tz;
    }
    if (cursor.peek() != ',') return std::nullopt;
    ++cursor.at;
    if (!parse_date(cursor, tz.start) || cursor.peek() != ',') return std::nullopt;
    ++cursor.at;
    if (!parse_date(cursor, tz.end) || !cursor.done()) return std::nullopt;
    return tz;
}

std::int64_t posix_start_utc(const PosixTz& tz, int in_year) {
    return posix_date_day(tz.start, in_year) * 86400 + tz.start.time - tz.std_offset;
}

std::int64_t posix_end_utc(const PosixTz& tz, int in_year) {
    return posix_date_day(tz.end, in_year) * 86400 + tz.end.time - tz.dst_offset;
}

std::int64_t year_start_utc(int in_year) { return days_of(year{in_year} / January / 1) * 86400; }

namespace {

TzifResult refused(TzifError error, std::string message) {
    return TzifResult{std::nullopt, error, std::move(message)};
}

}  // namespace

TzifResult parse_tzif(std::string_view bytes) {
    Header header{};
    if (!read_header(bytes, 0, header)) return refused(TzifError::NotTzif, "not a TZif file");
    std::size_t at = 44;
    int time_size = 4;
    if (header.version >= '2') {
        const std::uint64_t skip = block_size(header, 4);
        if (bytes.size() < at + skip || !read_header(bytes, at + skip, header))
            return refused(TzifError::CutShort, "TZif file cut short");
        at += skip + 44;
        time_size = 8;
    }
    if (header.typecnt == 0 || header.typecnt > 256 || header.charcnt == 0 ||
        (header.isstdcnt != 0 && header.isstdcnt != header.typecnt) ||
        (header.isutcnt != 0 && header.isutcnt != header.typecnt))
        return refused(TzifError::HeaderOutOfRange, "TZif header out of range");
    const std::uint64_t size = block_size(header, time_size);
    if (bytes.size() < at + size) return refused(TzifError::CutShort, "TZif file cut short");
    TzData out;
    auto field = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    out.times.resize(header.timecnt);
    for (std::uint32_t i = 0; i < header.timecnt; ++i) {
        out.times[i] = time_size == 8 ? be64(field) : static_cast<std::int32_t>(be32(field));
        field += time_size;
        if (i > 0 && out.times[i] <= out.times[i - 1])
            return refused(TzifError::TransitionsOutOfOrder, "TZif transitions out of order");
    }
    out.type_index.assign(field, field + header.timecnt);
    field += header.timecnt;
    for (std::uint8_t type : out.type_index) {
        if (type >= header.typecnt)
            return refused(TzifError::TransitionNamesNoType, "TZif transition names no type");
    }
    for (std::uint32_t i = 0; i < header.typecnt; ++i) {
        out.types.push_back({static_cast<std::int32_t>(be32(field)), field[4] != 0});
        field += 6;
    }
    if (header.leapcnt != 0) return refused(TzifError::LeapSeconds, "TZif file counts leap seconds");
    if (time_size == 8) {
        const std::size_t footer_start = at + size;
        if (footer_start < bytes.size() && bytes[footer_start] == '\n') {
            const std::size_t footer_end = bytes.find('\n', footer_start + 1);
            if (footer_end == std::string_view::npos)
                return refused(TzifError::FooterNotTerminated, "TZif footer not terminated");
            out.footer = bytes.substr(footer_start + 1, footer_end - footer_start - 1);
            if (!out.footer.empty()) {
                out.rule = parse_posix_tz(out.footer);
                if (!out.rule)
                    return refused(TzifError::FooterNotUnderstood,
                                   "TZ string not understood: " + out.footer);
            }
        }
    }
    return TzifResult{std::move(out), TzifError::NotTzif, {}};
}

OffsetHistory offset_history(const TzData& tz, std::int64_t until) {
    OffsetHistory history;
    std::vector<OffsetChange>& changes = history.changes;
    history.initial = tz.types.empty() ? 0 : tz.types[0].utoff;
    std::int32_t current = history.initial;
    auto push = [&](std::int64_t at, std::int32_t after) {
        if (at >= until || after == current) return;
        changes.push_back({at, current, after});
        current = after;
    };
    for (std::size_t i = 0; i < tz.times.size(); ++i)
        push(tz.times[i], tz.types[tz.type_index[i]].utoff);
    if (!tz.rule) return history;
    const PosixTz& rule = *tz.rule;
    const std::int64_t last = tz.times.empty() ? INT64_MIN : tz.times.back();
    if (!rule.has_dst) {
        if (tz.times.empty()) {
            history.initial = rule.std_offset;
            current = history.initial;
        } else if (last < until) {
            push(last, rule.std_offset);
        }
        return history;
    }
    // The footer governs from the last explicit transition on; without any, from
    // a year well before anything asked for.
    // Clamped so that an odd file cannot send the loop through millions of years.
    const int first_year = tz.times.empty() || last < year_start_utc(1900)
                               ? 1900
                               : year_of(std::min(last, until)) - 1;
    const int last_year = year_of(until) + 1;
    if (tz.times.empty()) {
        history.initial = posix_start_utc(rule, first_year) < posix_end_utc(rule, first_year)
                              ? rule.std_offset
                              : rule.dst_offset;
        current = history.initial;
    }
    for (int y = first_year; y <= last_year; ++y) {
        const std::int64_t start = posix_start_utc(rule, y), end = posix_end_utc(rule, y);
        std::pair<std::int64_t, std::int32_t> events[2] = {{start, rule.dst_offset},
                                                           {end, rule.std_offset}};
        if (end < start) std::swap(events[0], events[1]);
        for (auto& [at, after] : events)
            if (at > last) push(at, after);
    }
    return history;
}

std::int32_t OffsetHistory::offset_at(std::int64_t t) const {
    auto it = std::upper_bound(changes.begin(), changes.end(), t,
                               [](std::int64_t moment, const OffsetChange& change) { return moment < change.at; });
    if (it == changes.begin()) return initial;
    return std::prev(it)->after;
}

}  // namespace chronomap::tzdb
