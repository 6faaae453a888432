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
    std::string_view s;
    std::size_t i = 0;
    bool done() const { return i >= s.size(); }
    char peek() const { return done() ? '\0' : s[i]; }
};

bool parse_name(Cursor& c) {
    if (c.peek() == '<') {
        std::size_t close = c.s.find('>', c.i);
        if (close == std::string_view::npos || close == c.i + 1) return false;
        c.i = close + 1;
        return true;
    }
    std::size_t start = c.i;
    while (!c.done() && ((c.peek() >= 'A' && c.peek() <= 'Z') ||
                         (c.peek() >= 'a' && c.peek() <= 'z')))
        ++c.i;
    return c.i - start >= 3;
}

bool parse_number(Cursor& c, int max, int& out) {
    if (c.peek() < '0' || c.peek() > '9') return false;
    int v = 0;
    while (c.peek() >= '0' && c.peek() <= '9') {
        v = v * 10 + (c.peek() - '0');
        if (v > max) return false;
        ++c.i;
    }
    out = v;
    return true;
}

// [+-]hh[:mm[:ss]] as seconds.
bool parse_hms(Cursor& c, int max_hours, std::int32_t& out) {
    int sign = 1;
    if (c.peek() == '+' || c.peek() == '-') {
        if (c.peek() == '-') sign = -1;
        ++c.i;
    }
    int h = 0, m = 0, s = 0;
    if (!parse_number(c, max_hours, h)) return false;
    if (c.peek() == ':') {
        ++c.i;
        if (!parse_number(c, 59, m)) return false;
        if (c.peek() == ':') {
            ++c.i;
            if (!parse_number(c, 59, s)) return false;
        }
    }
    out = sign * (h * 3600 + m * 60 + s);
    return true;
}

bool parse_date(Cursor& c, PosixDate& d) {
    if (c.peek() == 'J') {
        ++c.i;
        d.kind = PosixDate::Kind::Julian1;
        if (!parse_number(c, 365, d.day) || d.day < 1) return false;
    } else if (c.peek() == 'M') {
        ++c.i;
        d.kind = PosixDate::Kind::MonthWeekDay;
        if (!parse_number(c, 12, d.month) || d.month < 1 || c.peek() != '.') return false;
        ++c.i;
        if (!parse_number(c, 5, d.week) || d.week < 1 || c.peek() != '.') return false;
        ++c.i;
        if (!parse_number(c, 6, d.weekday)) return false;
    } else {
        d.kind = PosixDate::Kind::Julian0;
        if (!parse_number(c, 365, d.day)) return false;
    }
    d.time = 7200;
    if (c.peek() == '/') {
        ++c.i;
        if (!parse_hms(c, 167, d.time)) return false;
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
            const month m{static_cast<unsigned>(date.month)};
            const weekday wd{static_cast<unsigned>(date.weekday)};
            if (date.week == 5) return days_of(year_month_day{y / m / wd[last]});
            return days_of(year_month_day{y / m / wd[static_cast<unsigned>(date.week)]});
        }
    }
}

// --- TZif ----------------------------------------------------------------------

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}
std::int64_t be64(const unsigned char* p) {
    std::uint64_t v = (std::uint64_t{be32(p)} << 32) | be32(p + 4);
    return static_cast<std::int64_t>(v);
}

struct Header {
    std::uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
    char version;
};

bool read_header(std::string_view bytes, std::size_t at, Header& h) {
    if (bytes.size() < at + 44 || std::memcmp(bytes.data() + at, "TZif", 4) != 0) return false;
    auto p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    h.version = static_cast<char>(p[4]);
    h.isutcnt = be32(p + 20);
    h.isstdcnt = be32(p + 24);
    h.leapcnt = be32(p + 28);
    h.timecnt = be32(p + 32);
    h.typecnt = be32(p + 36);
    h.charcnt = be32(p + 40);
    return true;
}

std::uint64_t block_size(const Header& h, int time_size) {
    return std::uint64_t{h.timecnt} * time_size + h.timecnt + std::uint64_t{h.typecnt} * 6 +
           h.charcnt + std::uint64_t{h.leapcnt} * (time_size + 4) + h.isstdcnt + h.isutcnt;
}

}  // namespace

std::optional<PosixTz> parse_posix_tz(std::string_view text) {
    Cursor c{text};
    PosixTz tz;
    std::int32_t off = 0;
    if (!parse_name(c) || !parse_hms(c, 24, off)) return std::nullopt;
    tz.std_offset = -off;  // POSIX counts west positive
    if (c.done()) return tz;
    if (!parse_name(c)) return std::nullopt;
    tz.has_dst = true;
    tz.dst_offset = tz.std_offset + 3600;
    if (!c.done() && c.peek() != ',') {
        if (!parse_hms(c, 24, off)) return std::nullopt;
        tz.dst_offset = -off;
    }
    if (c.done()) {
        // No rule given: the traditional United States one.
        tz.start = {PosixDate::Kind::MonthWeekDay, 0, 3, 2, 0, 7200};
        tz.end = {PosixDate::Kind::MonthWeekDay, 0, 11, 1, 0, 7200};
        return tz;
    }
    if (c.peek() != ',') return std::nullopt;
    ++c.i;
    if (!parse_date(c, tz.start) || c.peek() != ',') return std::nullopt;
    ++c.i;
    if (!parse_date(c, tz.end) || !c.done()) return std::nullopt;
    return tz;
}

std::int64_t posix_start_utc(const PosixTz& tz, int y) {
    return posix_date_day(tz.start, y) * 86400 + tz.start.time - tz.std_offset;
}

std::int64_t posix_end_utc(const PosixTz& tz, int y) {
    return posix_date_day(tz.end, y) * 86400 + tz.end.time - tz.dst_offset;
}

std::int64_t year_start_utc(int y) { return days_of(year{y} / January / 1) * 86400; }

namespace {

TzifResult refused(TzifError error, std::string message) {
    return TzifResult{std::nullopt, error, std::move(message)};
}

}  // namespace

TzifResult parse_tzif(std::string_view bytes) {
    Header h{};
    if (!read_header(bytes, 0, h)) return refused(TzifError::NotTzif, "not a TZif file");
    std::size_t at = 44;
    int time_size = 4;
    if (h.version >= '2') {
        const std::uint64_t skip = block_size(h, 4);
        if (bytes.size() < at + skip || !read_header(bytes, at + skip, h))
            return refused(TzifError::CutShort, "TZif file cut short");
        at += skip + 44;
        time_size = 8;
    }
    if (h.typecnt == 0 || h.typecnt > 256 || h.charcnt == 0 ||
        (h.isstdcnt != 0 && h.isstdcnt != h.typecnt) ||
        (h.isutcnt != 0 && h.isutcnt != h.typecnt))
        return refused(TzifError::HeaderOutOfRange, "TZif header out of range");
    const std::uint64_t size = block_size(h, time_size);
    if (bytes.size() < at + size) return refused(TzifError::CutShort, "TZif file cut short");
    TzData out;
    auto p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    out.times.resize(h.timecnt);
    for (std::uint32_t i = 0; i < h.timecnt; ++i) {
        out.times[i] = time_size == 8 ? be64(p) : static_cast<std::int32_t>(be32(p));
        p += time_size;
        if (i > 0 && out.times[i] <= out.times[i - 1])
            return refused(TzifError::TransitionsOutOfOrder, "TZif transitions out of order");
    }
    out.type_index.assign(p, p + h.timecnt);
    p += h.timecnt;
    for (std::uint8_t type : out.type_index) {
        if (type >= h.typecnt)
            return refused(TzifError::TransitionNamesNoType, "TZif transition names no type");
    }
    for (std::uint32_t i = 0; i < h.typecnt; ++i) {
        out.types.push_back({static_cast<std::int32_t>(be32(p)), p[4] != 0});
        p += 6;
    }
    if (h.leapcnt != 0) return refused(TzifError::LeapSeconds, "TZif file counts leap seconds");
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
                               [](std::int64_t v, const OffsetChange& c) { return v < c.at; });
    if (it == changes.begin()) return initial;
    return std::prev(it)->after;
}

}  // namespace chronomap::tzdb
