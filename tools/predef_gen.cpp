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
    std::ostringstream contents;
    contents << in.rdbuf();
    out = contents.str();
    return true;
}

std::vector<std::string> split(const std::string& joined, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = joined.find(sep, start);
        out.push_back(joined.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (std::string& line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') out.push_back(line);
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
    for (const char byte : cp1252) {
        const char32_t cp = cp1252_to_unicode(static_cast<unsigned char>(byte));
        char plain;
        if (cp >= 0xC0 && cp <= 0xFF)
            plain = kLatin1[cp - 0xC0];
        else if (cp == U'Š' || cp == U'š')
            plain = 'S';
        else if (cp == U'Ž' || cp == U'ž')
            plain = 'Z';
        else if (cp == U'Ÿ')
            plain = 'Y';
        else
            plain = byte;
        key.push_back(text::fold_upper(plain));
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

ZoneResult analyse_zone(const Options& options, const std::string& zone) {
    std::string bytes;
    if (!read_file(options.zoneinfo + "/" + zone, bytes))
        return {zone, tzdb::left_out("no TZif file")};
    const tzdb::TzifResult parsed = tzdb::parse_tzif(bytes);
    if (!parsed) return {zone, tzdb::left_out(parsed.message)};
    return {zone, tzdb::fit_record(*parsed.data, options.year)};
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
    for (const char* known : kAreas)
        if (area == known) return true;
    return false;
}

std::string city_of(const std::string& zone) {
    std::string city = zone.substr(zone.rfind('/') + 1);
    std::replace(city.begin(), city.end(), '_', ' ');
    return city;
}

}  // namespace

const ZoneResult* find_zone(const Result& result, const std::string& zone) {
    for (const ZoneResult& analysed : result.zones)
        if (analysed.zone == zone) return &analysed;
    return nullptr;
}

bool generate(const Options& options, Result& result, std::string& error) {
    result = Result{};
    std::string text;

    // Zones and the countries they serve: zone.tab has one country per line and
    // lists every country; zone1970.tab is the fallback.
    std::vector<std::string> zones;
    std::map<std::string, std::vector<std::string>> zones_of_country;
    bool have_tab = read_file(options.zoneinfo + "/zone.tab", text);
    if (!have_tab && !read_file(options.zoneinfo + "/zone1970.tab", text)) {
        error = "neither zone.tab nor zone1970.tab in " + options.zoneinfo;
        return false;
    }
    for (const std::string& line : lines_of(text)) {
        std::vector<std::string> fields = split(line, '	');
        if (fields.size() < 3) continue;
        if (std::find(zones.begin(), zones.end(), fields[2]) == zones.end()) zones.push_back(fields[2]);
        for (const std::string& cc : split(fields[0], ',')) zones_of_country[cc].push_back(fields[2]);
    }

    std::vector<std::pair<std::string, std::string>> countries;  // code, name
    if (read_file(options.zoneinfo + "/iso3166.tab", text))
        for (const std::string& line : lines_of(text)) {
            std::vector<std::string> fields = split(line, '	');
            if (fields.size() >= 2) countries.emplace_back(fields[0], fields[1]);
        }

    std::vector<std::pair<std::string, std::string>> links;  // link, target
    result.tzdata_version = "unknown";
    if (read_file(options.zoneinfo + "/tzdata.zi", text)) {
        for (std::string& line : split(text, '\n')) {
            if (line.rfind("# version ", 0) == 0) result.tzdata_version = line.substr(10);
            std::vector<std::string> fields = split(line, ' ');
            if (fields.size() == 3 && fields[0] == "L") links.emplace_back(fields[2], fields[1]);
        }
    }

    // Candidate names in order of precedence: UTC, cities, countries, old names.
    std::vector<Entry> candidates;
    candidates.push_back({"UTC", "Etc/UTC", NameKind::Utc, "Etc/UTC"});
    for (const std::string& zone : zones) candidates.push_back({city_of(zone), zone, NameKind::City, zone});
    for (const auto& [code, name] : countries) {
        auto it = zones_of_country.find(code);
        if (it != zones_of_country.end() && it->second.size() == 1)
            candidates.push_back({name, it->second[0], NameKind::Country, code});
    }
    for (const auto& [link, target] : links) {
        if (!geographic(link) || std::find(zones.begin(), zones.end(), link) != zones.end())
            continue;
        const LinkExclusion* excluded = nullptr;
        for (const LinkExclusion& exclusion : kNotCities)
            if (link == exclusion.link) excluded = &exclusion;
        if (excluded) {
            result.omitted.push_back("\"" + city_of(link) + "\" (link " + link + " to " + target +
                                     "): " + excluded->why);
            continue;
        }
        candidates.push_back({city_of(link), target, NameKind::OldName, link + " -> " + target});
    }

    std::map<std::string, std::size_t> zone_index;
    auto zone_result = [&](const std::string& zone) -> const ZoneResult& {
        auto it = zone_index.find(zone);
        if (it == zone_index.end()) {
            it = zone_index.emplace(zone, result.zones.size()).first;
            result.zones.push_back(analyse_zone(options, zone));
        }
        return result.zones[it->second];
    };
    zone_result("Etc/UTC");
    for (const std::string& zone : zones) zone_result(zone);

    std::map<std::string, std::string> taken;  // same-name key -> name and source
    std::vector<Entry> kept;
    for (Entry entry : candidates) {
        int dropped = 0;
        std::string original = entry.name;
        entry.name = to_cp1252(entry.name, dropped);
        bool shortened = false;
        entry.name = fit_name(entry.name, shortened);
        std::string label = "\"" + original + "\" (" + entry.source + ")";
        if (dropped > 0)
            result.omitted.push_back(label + ": " + std::to_string(dropped) +
                                     " characters Windows-1252 cannot hold dropped");
        if (shortened)
            result.omitted.push_back(label + ": shortened to \"" + utf8(entry.name) + "\"");
        if (entry.name.empty()) {
            result.omitted.push_back(label + ": no name left");
            continue;
        }
        const ZoneResult& analysed = zone_result(entry.zone);
        if (analysed.fit.status == tzdb::FitStatus::LeftOut) {
            result.omitted.push_back(label + ": its zone " + entry.zone + " is left out");
            continue;
        }
        std::string key = same_name_key(entry.name);
        auto it = taken.find(key);
        if (it != taken.end()) {
            result.omitted.push_back(label + ": already listed as " + it->second);
            continue;
        }
        taken.emplace(key, "\"" + utf8(entry.name) + "\" (" + entry.zone + ")");
        kept.push_back(entry);
    }

    // Over the table's limit: old names go first, then countries whose zone's
    // city is listed, then other countries, then cities; each from the last.
    auto city_listed = [&](const std::string& zone) {
        for (const Entry& entry : kept)
            if (entry.kind == NameKind::City && entry.zone == zone) return true;
        return false;
    };
    auto drop_rank = [&](const Entry& entry) {
        switch (entry.kind) {
            case NameKind::OldName: return 0;
            case NameKind::Country: return city_listed(entry.zone) ? 1 : 2;
            case NameKind::City: return 3;
            case NameKind::Utc: default: return 4;
        }
    };
    for (int rank = 0; rank <= 4 && static_cast<int>(kept.size()) > options.max_records; ++rank)
        for (std::size_t i = kept.size(); i-- > 0 && static_cast<int>(kept.size()) > options.max_records;)
            if (drop_rank(kept[i]) == rank) {
                result.omitted.push_back("\"" + utf8(kept[i].name) + "\" (" + kept[i].source +
                                         "): beyond the table's " +
                                         std::to_string(options.max_records) + " records");
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
            }

    // In the order the program's list keeps.
    struct Listed {
        Entry entry;
        Location record;
    };
    std::vector<Listed> listed;
    for (Entry& entry : kept) {
        Location record = zone_result(entry.zone).fit.record;
        std::memset(record.name, 0, sizeof record.name);
        std::memcpy(record.name, entry.name.data(), entry.name.size());
        listed.push_back({std::move(entry), record});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& earlier, const Listed& later) {
        return compare_names(earlier.record, later.record) < 0;
    });
    for (Listed& place : listed) {
        result.records.push_back(place.record);
        result.entries.push_back(std::move(place.entry));
    }
    return true;
}

std::string report_text(const Options& options, const Result& result) {
    std::ostringstream out;
    int exact = 0, approx = 0, left = 0;
    for (const ZoneResult& analysed : result.zones)
        (analysed.fit.status == tzdb::FitStatus::Exact          ? exact
         : analysed.fit.status == tzdb::FitStatus::Approximated ? approx
                                                                : left)++;
    out << "Chronomap predefined places (predef.dat)\n"
        << "Made by chronomap-predef from " << options.zoneinfo << ", tzdata version "
        << result.tzdata_version << ".\n"
        << "Offsets and daylight saving of " << options.year << "; rule dates fitted to the years "
        << options.year << " to " << options.year + tzdb::kFitYears - 1 << ".\n"
        << "Daylight saving switches at 00:00 of standard time: every real change is\n"
        << "rounded to the nearest midnight of standard time, so each change is off by\n"
        << "its hour of day.\n\n"
        << result.records.size() << " records of at most " << options.max_records << "; "
        << result.zones.size() << " zones: " << exact << " taken exactly, " << approx
        << " approximated, " << left << " left out.\n";

    std::map<std::string, std::vector<std::string>> names_of;
    for (const Entry& entry : result.entries) names_of[entry.zone].push_back(utf8(entry.name));

    auto section = [&](tzdb::FitStatus status, const char* title) {
        out << "\n" << title << "\n" << std::string(std::string(title).size(), '-') << "\n";
        for (const ZoneResult& analysed : result.zones) {
            if (analysed.fit.status != status) continue;
            out << analysed.zone << ": " << analysed.fit.how;
            auto it = names_of.find(analysed.zone);
            if (it != names_of.end()) {
                out << "\n    names:";
                for (const std::string& name : it->second) out << " \"" << name << "\"";
            }
            out << "\n";
        }
    };
    section(tzdb::FitStatus::Approximated, "Approximated zones");
    section(tzdb::FitStatus::LeftOut, "Zones left out");
    section(tzdb::FitStatus::Exact, "Zones taken exactly");

    out << "\nNames not listed or changed\n---------------------------\n";
    for (const std::string& line : result.omitted) out << line << "\n";

    out << "\nRecords in file order\n---------------------\n";
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        char idx[24];
        std::snprintf(idx, sizeof idx, "%4zu ", i);
        const Entry& entry = result.entries[i];
        out << idx << utf8(entry.name) << "  <- " << entry.zone;
        if (entry.kind == NameKind::Country)
            out << ", the single zone of " << entry.source;
        else if (entry.kind == NameKind::OldName)
            out << ", by the link " << entry.source.substr(0, entry.source.find(" -> "));
        out << "\n";
    }
    return out.str();
}

std::string zones_table(const Result& result) {
    std::ostringstream out;
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        const Entry& entry = result.entries[i];
        const ZoneResult* analysed = find_zone(result, entry.zone);
        out << i << '\t' << utf8(entry.name) << '\t' << entry.zone << '\t'
          << (analysed->fit.status == tzdb::FitStatus::Exact ? "exact" : "approximated") << '\t'
          << (analysed->fit.right_in_year ? "right" : "wrong") << '\n';
    }
    return out.str();
}

}  // namespace chronomap::predef
