#include "tools/predef_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "list/location_list.h"
#include "text/ascii.h"
#include "text/cp1252.h"
#include "tzdb/fit.h"
#include "tzdb/tzif.h"

namespace chronomap::predef {

namespace {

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

// UTF-8 to Windows-1252, dropping what the set cannot hold; dropped counts them.
std::string to_cp1252(const std::string& utf8, int& dropped) {
    std::string out;
    dropped = 0;
    for (const char32_t code_point : code_points_from_utf8(utf8)) {
        const unsigned char byte = unicode_to_cp1252(code_point);
        if (byte == '?' && code_point != U'?') {
            ++dropped;
            continue;
        }
        out.push_back(static_cast<char>(byte));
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
        key.push_back(text::fold_upper(c));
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

// --- one zone ------------------------------------------------------------------------

ZoneResult analyse_zone(const Options& o, const std::string& zone) {
    std::string bytes;
    if (!read_file(o.zoneinfo + "/" + zone, bytes)) return {zone, tzdb::left_out("no TZif file")};
    const tzdb::TzifResult parsed = tzdb::parse_tzif(bytes);
    if (!parsed) return {zone, tzdb::left_out(parsed.message)};
    return {zone, tzdb::fit_record(*parsed.data, o.year)};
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
        if (z.fit.status == tzdb::FitStatus::LeftOut) {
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

    // In the order the program's list keeps.
    struct Listed {
        Entry entry;
        Location record;
    };
    std::vector<Listed> listed;
    for (Entry& e : kept) {
        Location r = zone_result(e.zone).fit.record;
        std::memset(r.name, 0, sizeof r.name);
        std::memcpy(r.name, e.name.data(), e.name.size());
        listed.push_back({std::move(e), r});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& earlier, const Listed& later) {
        return compare_names(earlier.record, later.record) < 0;
    });
    for (Listed& l : listed) {
        result.records.push_back(l.record);
        result.entries.push_back(std::move(l.entry));
    }
    return true;
}

std::string report_text(const Options& o, const Result& result) {
    std::ostringstream s;
    int exact = 0, approx = 0, left = 0;
    for (const ZoneResult& z : result.zones)
        (z.fit.status == tzdb::FitStatus::Exact          ? exact
         : z.fit.status == tzdb::FitStatus::Approximated ? approx
                                                         : left)++;
    s << "Chronomap predefined places (predef.dat)\n"
      << "Made by chronomap-predef from " << o.zoneinfo << ", tzdata version "
      << result.tzdata_version << ".\n"
      << "Offsets and daylight saving of " << o.year << "; rule dates fitted to the years "
      << o.year << " to " << o.year + tzdb::kFitYears - 1 << ".\n"
      << "Daylight saving switches at 00:00 of standard time: every real change is\n"
      << "rounded to the nearest midnight of standard time, so each change is off by\n"
      << "its hour of day.\n\n"
      << result.records.size() << " records of at most " << o.max_records << "; "
      << result.zones.size() << " zones: " << exact << " taken exactly, " << approx
      << " approximated, " << left << " left out.\n";

    std::map<std::string, std::vector<std::string>> names_of;
    for (const Entry& e : result.entries) names_of[e.zone].push_back(utf8(e.name));

    auto section = [&](tzdb::FitStatus st, const char* title) {
        s << "\n" << title << "\n" << std::string(std::string(title).size(), '-') << "\n";
        for (const ZoneResult& z : result.zones) {
            if (z.fit.status != st) continue;
            s << z.zone << ": " << z.fit.how;
            auto it = names_of.find(z.zone);
            if (it != names_of.end()) {
                s << "\n    names:";
                for (const std::string& n : it->second) s << " \"" << n << "\"";
            }
            s << "\n";
        }
    };
    section(tzdb::FitStatus::Approximated, "Approximated zones");
    section(tzdb::FitStatus::LeftOut, "Zones left out");
    section(tzdb::FitStatus::Exact, "Zones taken exactly");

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
          << (z->fit.status == tzdb::FitStatus::Exact ? "exact" : "approximated") << '\t'
          << (z->fit.right_in_year ? "right" : "wrong") << '\n';
    }
    return s.str();
}

}  // namespace chronomap::predef
