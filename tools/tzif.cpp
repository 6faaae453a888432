#include "tools/tzif.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace chronomap::predef {

namespace {

using namespace std::chrono;

std::int64_t days_of(const year_month_day& ymd) {
    return sys_days{ymd}.time_since_epoch().count();
}

bool is_leap(int y) { return year{y}.is_leap(); }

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
        d.kind = PosixDate::Julian1;
        if (!parse_number(c, 365, d.day) || d.day < 1) return false;
    } else if (c.peek() == 'M') {
        ++c.i;
        d.kind = PosixDate::MonthWeekDay;
        if (!parse_number(c, 12, d.month) || d.month < 1 || c.peek() != '.') return false;
        ++c.i;
        if (!parse_number(c, 5, d.week) || d.week < 1 || c.peek() != '.') return false;
        ++c.i;
        if (!parse_number(c, 6, d.weekday)) return false;
    } else {
        d.kind = PosixDate::Julian0;
        if (!parse_number(c, 365, d.day)) return false;
    }
    d.time = 7200;
    if (c.peek() == '/') {
        ++c.i;
        if (!parse_hms(c, 167, d.time)) return false;
    }
    return true;
}

// Days since 1970 of the rule date in year y (its local midnight).
std::int64_t posix_date_day(const PosixDate& d, int y) {
    switch (d.kind) {
        case PosixDate::Julian1: {
            int n = d.day;  // 1..365, 29 February never counted
            std::int64_t day = days_of(year{y} / January / 1) + n - 1;
            if (is_leap(y) && n >= 60) ++day;
            return day;
        }
        case PosixDate::Julian0:
            return days_of(year{y} / January / 1) + d.day;
        case PosixDate::MonthWeekDay:
        default: {
            auto m = month{static_cast<unsigned>(d.month)};
            auto wd = weekday{static_cast<unsigned>(d.weekday)};
            if (d.week == 5) return days_of(year_month_day{year{y} / m / wd[last]});
            return days_of(year_month_day{year{y} / m / wd[static_cast<unsigned>(d.week)]});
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

bool read_header(const std::string& b, std::size_t at, Header& h) {
    if (b.size() < at + 44 || std::memcmp(b.data() + at, "TZif", 4) != 0) return false;
    auto p = reinterpret_cast<const unsigned char*>(b.data() + at);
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
        tz.start = {PosixDate::MonthWeekDay, 0, 3, 2, 0, 7200};
        tz.end = {PosixDate::MonthWeekDay, 0, 11, 1, 0, 7200};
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

bool parse_tzif(const std::string& bytes, TzData& out, std::string& error) {
    out = TzData{};
    Header h{};
    if (!read_header(bytes, 0, h)) {
        error = "not a TZif file";
        return false;
    }
    std::size_t at = 44;
    int time_size = 4;
    if (h.version >= '2') {
        std::uint64_t skip = block_size(h, 4);
        if (bytes.size() < at + skip || !read_header(bytes, at + skip, h)) {
            error = "TZif file cut short";
            return false;
        }
        at += skip + 44;
        time_size = 8;
    }
    if (h.typecnt == 0 || h.typecnt > 256 || h.charcnt == 0 ||
        (h.isstdcnt != 0 && h.isstdcnt != h.typecnt) ||
        (h.isutcnt != 0 && h.isutcnt != h.typecnt)) {
        error = "TZif header out of range";
        return false;
    }
    std::uint64_t size = block_size(h, time_size);
    if (bytes.size() < at + size) {
        error = "TZif file cut short";
        return false;
    }
    auto p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    out.times.resize(h.timecnt);
    for (std::uint32_t i = 0; i < h.timecnt; ++i) {
        out.times[i] = time_size == 8 ? be64(p) : static_cast<std::int32_t>(be32(p));
        p += time_size;
        if (i > 0 && out.times[i] <= out.times[i - 1]) {
            error = "TZif transitions out of order";
            return false;
        }
    }
    out.type_index.assign(p, p + h.timecnt);
    p += h.timecnt;
    for (std::uint8_t ix : out.type_index) {
        if (ix >= h.typecnt) {
            error = "TZif transition names no type";
            return false;
        }
    }
    for (std::uint32_t i = 0; i < h.typecnt; ++i) {
        out.types.push_back({static_cast<std::int32_t>(be32(p)), p[4] != 0});
        p += 6;
    }
    if (h.leapcnt != 0) {
        error = "TZif file counts leap seconds";
        return false;
    }
    if (time_size == 8) {
        std::size_t f = at + size;
        if (f < bytes.size() && bytes[f] == '\n') {
            std::size_t nl = bytes.find('\n', f + 1);
            if (nl == std::string::npos) {
                error = "TZif footer not terminated";
                return false;
            }
            out.footer = bytes.substr(f + 1, nl - f - 1);
            if (!out.footer.empty()) {
                out.rule = parse_posix_tz(out.footer);
                if (!out.rule) {
                    error = "TZ string not understood: " + out.footer;
                    return false;
                }
            }
        }
    }
    return true;
}

std::vector<OffsetChange> offset_changes(const TzData& tz, std::int64_t until,
                                         std::int32_t& initial) {
    std::vector<OffsetChange> out;
    initial = tz.types.empty() ? 0 : tz.types[0].utoff;
    std::int32_t cur = initial;
    auto push = [&](std::int64_t at, std::int32_t after) {
        if (at >= until || after == cur) return;
        out.push_back({at, cur, after});
        cur = after;
    };
    for (std::size_t i = 0; i < tz.times.size(); ++i)
        push(tz.times[i], tz.types[tz.type_index[i]].utoff);
    if (!tz.rule) return out;
    const PosixTz& r = *tz.rule;
    std::int64_t last = tz.times.empty() ? INT64_MIN : tz.times.back();
    if (!r.has_dst) {
        if (tz.times.empty()) {
            initial = r.std_offset;
            cur = initial;
        } else if (last < until) {
            push(last, r.std_offset);
        }
        return out;
    }
    // The footer governs from the last explicit transition on; without any, from
    // a year well before anything asked for.
    // Clamped so that an odd file cannot send the loop through millions of years.
    int first_year = tz.times.empty() || last < year_start_utc(1900)
                         ? 1900
                         : year_of(std::min(last, until)) - 1;
    int last_year = year_of(until) + 1;
    if (tz.times.empty()) {
        initial = posix_start_utc(r, first_year) < posix_end_utc(r, first_year)
                      ? r.std_offset
                      : r.dst_offset;
        cur = initial;
    }
    for (int y = first_year; y <= last_year; ++y) {
        std::int64_t s = posix_start_utc(r, y), e = posix_end_utc(r, y);
        std::pair<std::int64_t, std::int32_t> ev[2] = {{s, r.dst_offset}, {e, r.std_offset}};
        if (e < s) std::swap(ev[0], ev[1]);
        for (auto& [at, after] : ev)
            if (at > last) push(at, after);
    }
    return out;
}

std::int32_t offset_at(const std::vector<OffsetChange>& changes, std::int32_t initial,
                       std::int64_t t) {
    auto it = std::upper_bound(changes.begin(), changes.end(), t,
                               [](std::int64_t v, const OffsetChange& c) { return v < c.at; });
    if (it == changes.begin()) return initial;
    return std::prev(it)->after;
}

}  // namespace chronomap::predef
