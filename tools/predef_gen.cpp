#include "tools/predef_gen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/tzif.h"
#include "text/cp1252.h"

namespace chronomap::predef {

namespace {

using namespace std::chrono;

constexpr int kCycleYears = 28;

// --- small text helpers ----------------------------------------------------------

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::string& l : split(text, '\n')) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty() && l[0] != '#') out.push_back(l);
    }
    return out;
}

std::string hours_text(std::int32_t seconds) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%+.2f", seconds / 3600.0);
    return buf;
}

std::string hm_text(std::int32_t seconds) {
    char buf[24];
    int a = std::abs(seconds);
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", seconds < 0 ? '-' : '+', a / 3600,
                  a / 60 % 60);
    return buf;
}

// UTF-8 to Windows-1252, dropping what the set cannot hold; dropped counts them.
std::string to_cp1252(const std::string& utf8, int& dropped) {
    std::string out;
    dropped = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > utf8.size()) {
            ++dropped;
            ++i;
            continue;
        }
        cp = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += len;
        unsigned char c = unicode_to_cp1252(cp);
        if (c == '?' && cp != U'?') {
            ++dropped;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The key under which two names count as the same: accents dropped from Latin
// letters, a..z folded to upper case.
std::string same_name_key(const std::string& cp1252) {
    static const char kLatin1[] =
        "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTS"   // U+00C0..U+00DF
        "AAAAAAACEEEEIIIIDNOOOOO/OUUUUYTY";  // U+00E0..U+00FF, folded
    std::string key;
    for (char ch : cp1252) {
        char32_t cp = cp1252_to_unicode(static_cast<unsigned char>(ch));
        char c;
        if (cp >= 0xC0 && cp <= 0xFF)
            c = kLatin1[cp - 0xC0];
        else if (cp == U'Š' || cp == U'š')
            c = 'S';
        else if (cp == U'Ž' || cp == U'ž')
            c = 'Z';
        else if (cp == U'Ÿ')
            c = 'Y';
        else
            c = ch;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        key.push_back(c);
    }
    return key;
}

// Fits a name into the record's 39 bytes: first without "the", then cut at a word.
std::string fit_name(std::string name, bool& shortened) {
    shortened = false;
    if (name.size() <= static_cast<std::size_t>(kNameMaxChars)) return name;
    shortened = true;
    for (std::size_t at; (at = name.find(" the ")) != std::string::npos;) name.erase(at, 4);
    while (name.size() > static_cast<std::size_t>(kNameMaxChars)) {
        std::size_t cut = name.rfind(' ', kNameMaxChars);
        name.resize(cut == std::string::npos || cut == 0 ? kNameMaxChars : cut);
    }
    return name;
}

std::string utf8(const std::string& cp1252) { return cp1252_to_utf8(cp1252); }

// --- rule dates as the program computes them --------------------------------------

// Day number of (ordinal, weekday 0..6, month 0..11) in year y. First names
// days 1..7, Second and Third the next weeks, Last one of the last seven days.
std::int64_t rule_day(int ordinal, int wd, int mon, int y) {
    auto m = month{static_cast<unsigned>(mon + 1)};
    auto w = weekday{static_cast<unsigned>(wd)};
    if (ordinal == kOrdinalLast)
        return sys_days{year{y} / m / w[last]}.time_since_epoch().count();
    return sys_days{year{y} / m / w[static_cast<unsigned>(ordinal + 1)]}
        .time_since_epoch()
        .count();
}

std::string rule_text(const RuleDate& r) {
    return std::string(kOrdinalNames[r.ordinal]) + " " + kWeekdayNames[r.weekday] + " " +
           kMonthNames[r.month];
}

std::string date_text_of(std::int64_t day) {
    year_month_day ymd{sys_days{days{day}}};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %s %u", kWeekdayNames[weekday{ymd}.c_encoding()],
                  kMonthNames[static_cast<unsigned>(ymd.month()) - 1],
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

struct Choice {
    RuleDate rule{};
    int right_years = 0;
    bool right_in_year = false;
};

// The rule date that names the real day in the most years of the cycle; ties go
// to one right in the reference year, then to the smallest total miss in days.
// Where no rule date is right in even half the years (the changes follow no
// weekday rule, as with Ramadan), the one nearest the reference year's day wins.
Choice best_rule(const std::vector<std::optional<std::int64_t>>& real, int first_year) {
    struct Score {
        RuleDate rule;
        int right;
        long miss_in_year;
        long miss;
    };
    std::vector<Score> scores;
    for (int mon = 0; mon < 12; ++mon)
        for (int ord = 0; ord < 4; ++ord)
            for (int wd = 0; wd < 7; ++wd) {
                Score sc{{static_cast<std::int16_t>(ord), static_cast<std::int16_t>(wd),
                          static_cast<std::int16_t>(mon)},
                         0, 0, 0};
                for (std::size_t k = 0; k < real.size(); ++k) {
                    std::int64_t d = rule_day(ord, wd, mon, first_year + static_cast<int>(k));
                    long miss = real[k] ? std::labs(static_cast<long>(*real[k] - d)) : 366;
                    if (miss == 0) ++sc.right;
                    if (k == 0) sc.miss_in_year = real[k] ? miss : 0;
                    sc.miss += miss;
                }
                scores.push_back(sc);
            }
    int most = 0;
    for (const Score& sc : scores) most = std::max(most, sc.right);
    const bool weekday_rule = 2 * most >= static_cast<int>(real.size());
    auto better = [&](const Score& a, const Score& b) {
        bool ay = a.miss_in_year == 0, by = b.miss_in_year == 0;
        if (weekday_rule) {
            if (a.right != b.right) return a.right > b.right;
            if (ay != by) return ay;
        } else {
            if (a.miss_in_year != b.miss_in_year) return a.miss_in_year < b.miss_in_year;
            if (a.right != b.right) return a.right > b.right;
        }
        return a.miss < b.miss;
    };
    const Score* best = &scores[0];
    for (const Score& sc : scores)
        if (better(sc, *best)) best = &sc;
    return {best->rule, best->right, real[0] && best->miss_in_year == 0};
}

int preset_method(const RuleDate& start, const RuleDate& end) {
    for (int m = kMethodNorthAmerican; m <= kMethodUK; ++m) {
        unsigned char s[kBlockSize] = {}, e[kBlockSize] = {};
        apply_preset(m, s, e);
        RuleDate ps = get_rule_date(s), pe = get_rule_date(e);
        if (ps.ordinal == start.ordinal && ps.weekday == start.weekday &&
            ps.month == start.month && pe.ordinal == end.ordinal && pe.weekday == end.weekday &&
            pe.month == end.month)
            return m;
    }
    return kMethodOther;
}

// --- one zone ------------------------------------------------------------------------

// Nearest midnight of standard time to a UTC instant, as a day number; noon goes up.
std::int64_t nearest_std_midnight(std::int64_t utc, std::int32_t std_offset) {
    std::int64_t s = utc + std_offset + 43200;
    return s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
}

ZoneResult analyse_zone(const Options& o, const std::string& zone) {
    ZoneResult z;
    z.zone = zone;
    std::string bytes, error;
    TzData tz;
    if (!read_file(o.zoneinfo + "/" + zone, bytes)) {
        z.how = "left out: no TZif file";
        return z;
    }
    if (!parse_tzif(bytes, tz, error)) {
        z.how = "left out: " + error;
        return z;
    }
    const int Y = o.year;
    std::int32_t initial = 0;
    std::vector<OffsetChange> changes =
        offset_changes(tz, year_start_utc(Y + kCycleYears + 1), initial);
    const std::int64_t ys = year_start_utc(Y), ye = year_start_utc(Y + 1);

    auto changes_in = [&](int y) {
        std::vector<OffsetChange> out;
        std::int64_t a = year_start_utc(y), b = year_start_utc(y + 1);
        for (const OffsetChange& c : changes)
            if (c.at >= a && c.at < b) out.push_back(c);
        return out;
    };
    std::vector<OffsetChange> in_year = changes_in(Y);
    std::set<std::int32_t> offsets{offset_at(changes, initial, ys)};
    for (const OffsetChange& c : in_year) offsets.insert(c.after);

    std::int32_t std_off = *offsets.begin();
    bool dst = false;
    std::string note;
    if (offsets.size() > 2) {
        z.how = "left out: its clocks take " + std::to_string(offsets.size()) +
                " different offsets in " + std::to_string(Y);
        return z;
    }
    if (offsets.size() == 2) {
        std::int32_t hi = *offsets.rbegin();
        if (hi - std_off != 3600) {
            z.how = "left out: daylight saving of " + std::to_string((hi - std_off) / 60) +
                    " minutes (" + hm_text(std_off) + " / " + hm_text(hi) + ")";
            return z;
        }
        int ons = 0, offs = 0;
        for (const OffsetChange& c : in_year) (c.after == hi ? ons : offs)++;
        if (ons == 1 && offs == 1) {
            dst = true;
        } else {
            std_off = offset_at(changes, initial, ye - 1);
            note = "its clocks change " + std::to_string(in_year.size()) + " times in " +
                   std::to_string(Y) + "; taken as GMT" + hours_text(std_off) + " all year";
        }
    }
    if (std_off % 900 != 0) {
        z.how = "left out: standard offset " + hm_text(std_off) + " is not a quarter hour";
        return z;
    }
    if (std_off < -12 * 3600 || std_off > 12 * 3600) {
        z.how = "left out: standard offset " + hm_text(std_off) +
                " lies outside -12 to +12 hours";
        return z;
    }

    Location& r = z.record;
    r = make_blank();
    r.gmt_offset = static_cast<float>(std_off / 3600.0);
    r.observes_dst = 0;
    std::int64_t start_day = 0, end_day = 0;
    Choice start, end;
    if (dst) {
        const std::int32_t hi = std_off + 3600;
        std::vector<std::optional<std::int64_t>> on(kCycleYears), off(kCycleYears);
        for (int k = 0; k < kCycleYears; ++k) {
            std::vector<OffsetChange> cs = changes_in(Y + k);
            int n_on = 0, n_off = 0, other = 0;
            std::int64_t at_on = 0, at_off = 0;
            for (const OffsetChange& c : cs) {
                if (c.before == std_off && c.after == hi) {
                    ++n_on;
                    at_on = c.at;
                } else if (c.before == hi && c.after == std_off) {
                    ++n_off;
                    at_off = c.at;
                } else {
                    ++other;
                }
            }
            if (other == 0 && n_on == 1 && n_off == 1) {
                on[k] = nearest_std_midnight(at_on, std_off);
                off[k] = nearest_std_midnight(at_off, std_off);
            }
        }
        start = best_rule(on, Y);
        end = best_rule(off, Y);
        r.observes_dst = 1;
        r.dst_method = static_cast<std::int16_t>(preset_method(start.rule, end.rule));
        set_rule_date(r.dst_start, start.rule);
        set_rule_date(r.dst_end, end.rule);
        start_day = rule_day(start.rule.ordinal, start.rule.weekday, start.rule.month, Y);
        end_day = rule_day(end.rule.ordinal, end.rule.weekday, end.rule.month, Y);
        if (!start.right_in_year || !end.right_in_year || start.right_years < kCycleYears ||
            end.right_years < kCycleYears) {
            std::string n = "rule right in " + std::to_string(start.right_years) + " (start) and " +
                            std::to_string(end.right_years) + " (end) of " +
                            std::to_string(kCycleYears) + " years from " + std::to_string(Y);
            if (!start.right_in_year && on[0])
                n += "; " + std::to_string(Y) + " starts " + date_text_of(*on[0]) + ", the rule says " +
                     date_text_of(start_day);
            if (!end.right_in_year && off[0])
                n += "; " + std::to_string(Y) + " ends " + date_text_of(*off[0]) + ", the rule says " +
                     date_text_of(end_day);
            note = n;
        }
    }

    // Hour by hour through the reference year, as the program will show it with
    // the computer clock on UTC.
    const std::int64_t S = start_day * 86400, E = end_day * 86400;
    for (std::int64_t t = ys + 1800; t < ye; t += 3600) {
        std::int64_t c = t + std_off;
        bool on_dst = dst && (E >= S ? (c >= S && c <= E) : (c >= S || c <= E));
        if (std_off + (on_dst ? 3600 : 0) != offset_at(changes, initial, t)) ++z.wrong_hours;
    }
    z.right_in_year = dst ? z.wrong_hours <= 8 : z.wrong_hours == 0;
    if (!z.right_in_year && note.empty()) note = "its clocks change far from midnight";

    std::string desc = "GMT" + hours_text(std_off);
    if (dst)
        desc += ", daylight saving " + rule_text(start.rule) + " to " + rule_text(end.rule) +
                " (" + kMethodNames[r.dst_method] + ")";
    else
        desc += ", no daylight saving";
    if (dst || z.wrong_hours > 0)
        desc += "; off in " + std::to_string(z.wrong_hours) +
                (z.wrong_hours == 1 ? " hour of " : " hours of ") + std::to_string(Y);
    if (note.empty()) {
        z.status = ZoneStatus::Exact;
        z.how = desc;
    } else {
        z.status = ZoneStatus::Approximated;
        z.how = desc + "; " + note;
    }
    return z;
}

// Links that name no city: states, island groups, a country of another zone.
struct LinkExclusion {
    const char* link;
    const char* why;
};
constexpr LinkExclusion kNotCities[] = {
    {"America/Argentina/ComodRivadavia", "a shortened name"},
    {"America/Knox_IN", "a city with a state suffix"},
    {"America/Virgin", "a group of islands, not a city"},
    {"Australia/ACT", "a state or region, not a city"},
    {"Australia/LHI", "a state or region, not a city"},
    {"Australia/NSW", "a state or region, not a city"},
    {"Australia/North", "a state or region, not a city"},
    {"Australia/Queensland", "a state or region, not a city"},
    {"Australia/South", "a state or region, not a city"},
    {"Australia/Tasmania", "a state or region, not a city"},
    {"Australia/Victoria", "a state or region, not a city"},
    {"Australia/West", "a state or region, not a city"},
    {"Australia/Yancowinna", "a state or region, not a city"},
    {"Pacific/Samoa", "names the country of another zone (Pacific/Apia)"},
};

bool geographic(const std::string& zone) {
    static const char* const kAreas[] = {"Africa", "America", "Antarctica", "Arctic",
                                         "Asia",   "Atlantic", "Australia", "Europe",
                                         "Indian", "Pacific"};
    std::string area = zone.substr(0, zone.find('/'));
    if (area == zone) return false;
    for (const char* a : kAreas)
        if (area == a) return true;
    return false;
}

std::string city_of(const std::string& zone) {
    std::string c = zone.substr(zone.rfind('/') + 1);
    std::replace(c.begin(), c.end(), '_', ' ');
    return c;
}

}  // namespace

bool list_order_less(const char* a, const char* b) {
    auto fold = [](unsigned char c) -> unsigned char {
        return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    };
    for (;; ++a, ++b) {
        unsigned char x = fold(static_cast<unsigned char>(*a));
        unsigned char y = fold(static_cast<unsigned char>(*b));
        if (x != y) return x < y;
        if (x == 0) return false;
    }
}

const ZoneResult* find_zone(const Result& result, const std::string& zone) {
    for (const ZoneResult& z : result.zones)
        if (z.zone == zone) return &z;
    return nullptr;
}

bool generate(const Options& o, Result& result, std::string& error) {
    result = Result{};
    std::string text;

    // Zones and the countries they serve: zone.tab has one country per line and
    // lists every country; zone1970.tab is the fallback.
    std::vector<std::string> zones;
    std::map<std::string, std::vector<std::string>> zones_of_country;
    bool have_tab = read_file(o.zoneinfo + "/zone.tab", text);
    if (!have_tab && !read_file(o.zoneinfo + "/zone1970.tab", text)) {
        error = "neither zone.tab nor zone1970.tab in " + o.zoneinfo;
        return false;
    }
    for (const std::string& line : lines_of(text)) {
        std::vector<std::string> f = split(line, '\t');
        if (f.size() < 3) continue;
        if (std::find(zones.begin(), zones.end(), f[2]) == zones.end()) zones.push_back(f[2]);
        for (const std::string& cc : split(f[0], ',')) zones_of_country[cc].push_back(f[2]);
    }

    std::vector<std::pair<std::string, std::string>> countries;  // code, name
    if (read_file(o.zoneinfo + "/iso3166.tab", text))
        for (const std::string& line : lines_of(text)) {
            std::vector<std::string> f = split(line, '\t');
            if (f.size() >= 2) countries.emplace_back(f[0], f[1]);
        }

    std::vector<std::pair<std::string, std::string>> links;  // link, target
    result.tzdata_version = "unknown";
    if (read_file(o.zoneinfo + "/tzdata.zi", text)) {
        for (std::string& line : split(text, '\n')) {
            if (line.rfind("# version ", 0) == 0) result.tzdata_version = line.substr(10);
            std::vector<std::string> f = split(line, ' ');
            if (f.size() == 3 && f[0] == "L") links.emplace_back(f[2], f[1]);
        }
    }

    // Candidate names in order of precedence: UTC, cities, countries, old names.
    std::vector<Entry> cand;
    cand.push_back({"UTC", "Etc/UTC", NameKind::Utc, "Etc/UTC"});
    for (const std::string& z : zones) cand.push_back({city_of(z), z, NameKind::City, z});
    for (const auto& [code, name] : countries) {
        auto it = zones_of_country.find(code);
        if (it != zones_of_country.end() && it->second.size() == 1)
            cand.push_back({name, it->second[0], NameKind::Country, code});
    }
    for (const auto& [link, target] : links) {
        if (!geographic(link) || std::find(zones.begin(), zones.end(), link) != zones.end())
            continue;
        const LinkExclusion* ex = nullptr;
        for (const LinkExclusion& e : kNotCities)
            if (link == e.link) ex = &e;
        if (ex) {
            result.omitted.push_back("\"" + city_of(link) + "\" (link " + link + " to " + target +
                                     "): " + ex->why);
            continue;
        }
        cand.push_back({city_of(link), target, NameKind::OldName, link + " -> " + target});
    }

    std::map<std::string, std::size_t> zone_index;
    auto zone_result = [&](const std::string& zone) -> const ZoneResult& {
        auto it = zone_index.find(zone);
        if (it == zone_index.end()) {
            it = zone_index.emplace(zone, result.zones.size()).first;
            result.zones.push_back(analyse_zone(o, zone));
        }
        return result.zones[it->second];
    };
    zone_result("Etc/UTC");
    for (const std::string& z : zones) zone_result(z);

    std::map<std::string, std::string> taken;  // same-name key -> name and source
    std::vector<Entry> kept;
    for (Entry e : cand) {
        int dropped = 0;
        std::string original = e.name;
        e.name = to_cp1252(e.name, dropped);
        bool shortened = false;
        e.name = fit_name(e.name, shortened);
        std::string label = "\"" + original + "\" (" + e.source + ")";
        if (dropped > 0)
            result.omitted.push_back(label + ": " + std::to_string(dropped) +
                                     " characters Windows-1252 cannot hold dropped");
        if (shortened)
            result.omitted.push_back(label + ": shortened to \"" + utf8(e.name) + "\"");
        if (e.name.empty()) {
            result.omitted.push_back(label + ": no name left");
            continue;
        }
        const ZoneResult& z = zone_result(e.zone);
        if (z.status == ZoneStatus::LeftOut) {
            result.omitted.push_back(label + ": its zone " + e.zone + " is left out");
            continue;
        }
        std::string key = same_name_key(e.name);
        auto it = taken.find(key);
        if (it != taken.end()) {
            result.omitted.push_back(label + ": already listed as " + it->second);
            continue;
        }
        taken.emplace(key, "\"" + utf8(e.name) + "\" (" + e.zone + ")");
        kept.push_back(e);
    }

    // Over the table's limit: old names go first, then countries whose zone's
    // city is listed, then other countries, then cities; each from the last.
    auto city_listed = [&](const std::string& zone) {
        for (const Entry& e : kept)
            if (e.kind == NameKind::City && e.zone == zone) return true;
        return false;
    };
    auto drop_rank = [&](const Entry& e) {
        switch (e.kind) {
            case NameKind::OldName: return 0;
            case NameKind::Country: return city_listed(e.zone) ? 1 : 2;
            case NameKind::City: return 3;
            case NameKind::Utc: default: return 4;
        }
    };
    for (int rank = 0; rank <= 4 && static_cast<int>(kept.size()) > o.max_records; ++rank)
        for (std::size_t i = kept.size(); i-- > 0 && static_cast<int>(kept.size()) > o.max_records;)
            if (drop_rank(kept[i]) == rank) {
                result.omitted.push_back("\"" + utf8(kept[i].name) + "\" (" + kept[i].source +
                                         "): beyond the table's " +
                                         std::to_string(o.max_records) + " records");
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
            }

    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        return list_order_less(a.name.c_str(), b.name.c_str());
    });
    for (const Entry& e : kept) {
        Location r = zone_result(e.zone).record;
        std::memset(r.name, 0, sizeof r.name);
        std::memcpy(r.name, e.name.data(), e.name.size());
        result.records.push_back(r);
    }
    result.entries = std::move(kept);
    return true;
}

std::string report_text(const Options& o, const Result& result) {
    std::ostringstream s;
    int exact = 0, approx = 0, left = 0;
    for (const ZoneResult& z : result.zones)
        (z.status == ZoneStatus::Exact ? exact : z.status == ZoneStatus::Approximated ? approx
                                                                                        : left)++;
    s << "Chronomap predefined places (predef.dat)\n"
      << "Made by chronomap-predef from " << o.zoneinfo << ", tzdata version "
      << result.tzdata_version << ".\n"
      << "Offsets and daylight saving of " << o.year << "; rule dates fitted to the years "
      << o.year << " to " << o.year + kCycleYears - 1 << ".\n"
      << "Daylight saving switches at 00:00 of standard time: every real change is\n"
      << "rounded to the nearest midnight of standard time, so each change is off by\n"
      << "its hour of day.\n\n"
      << result.records.size() << " records of at most " << o.max_records << "; "
      << result.zones.size() << " zones: " << exact << " taken exactly, " << approx
      << " approximated, " << left << " left out.\n";

    std::map<std::string, std::vector<std::string>> names_of;
    for (const Entry& e : result.entries) names_of[e.zone].push_back(utf8(e.name));

    auto section = [&](ZoneStatus st, const char* title) {
        s << "\n" << title << "\n" << std::string(std::string(title).size(), '-') << "\n";
        for (const ZoneResult& z : result.zones) {
            if (z.status != st) continue;
            s << z.zone << ": " << z.how;
            auto it = names_of.find(z.zone);
            if (it != names_of.end()) {
                s << "\n    names:";
                for (const std::string& n : it->second) s << " \"" << n << "\"";
            }
            s << "\n";
        }
    };
    section(ZoneStatus::Approximated, "Approximated zones");
    section(ZoneStatus::LeftOut, "Zones left out");
    section(ZoneStatus::Exact, "Zones taken exactly");

    s << "\nNames not listed or changed\n---------------------------\n";
    for (const std::string& n : result.omitted) s << n << "\n";

    s << "\nRecords in file order\n---------------------\n";
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        char idx[24];
        std::snprintf(idx, sizeof idx, "%4zu ", i);
        const Entry& e = result.entries[i];
        s << idx << utf8(e.name) << "  <- " << e.zone;
        if (e.kind == NameKind::Country)
            s << ", the single zone of " << e.source;
        else if (e.kind == NameKind::OldName)
            s << ", by the link " << e.source.substr(0, e.source.find(" -> "));
        s << "\n";
    }
    return s.str();
}

std::string zones_table(const Result& result) {
    std::ostringstream s;
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        const Entry& e = result.entries[i];
        const ZoneResult* z = find_zone(result, e.zone);
        s << i << '\t' << utf8(e.name) << '\t' << e.zone << '\t'
          << (z->status == ZoneStatus::Exact ? "exact" : "approximated") << '\t'
          << (z->right_in_year ? "right" : "wrong") << '\n';
    }
    return s.str();
}

}  // namespace chronomap::predef
