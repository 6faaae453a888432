#include "tools/predef_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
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

// The table's names are ASCII, one spelling a place: the current English one
// (the zone database keeps older ones in zone and link names), and "Saint"
// shortened as "St.". Takes and gives Windows-1252.
std::string house_spelling(const std::string& cp1252) {
    static const std::map<std::string, std::string> kCurrent = {
        {"Ndjamena", "N'Djamena"},   {"Ho Chi Minh", "Ho Chi Minh City"}, {"Rangoon", "Yangon"},
        {"Tirane", "Tirana"},        {"Vatican", "Vatican City"},         {"Ujung Pandang", "Makassar"},
        {"El Aaiun", "Laayoune"},    {"St Johns", "St. John's"}};
    std::string name;
    for (const char byte : cp1252) {
        const auto b = static_cast<unsigned char>(byte);
        const char plain = same_name_key(std::string(1, byte))[0];  // the letter in upper case
        const char32_t cp = cp1252_to_unicode(b);
        const bool lower = (cp >= 0xDF && cp <= 0xFF) || cp == U'š' || cp == U'ž';
        // Accents go; each letter keeps its case.
        name.push_back(b < 0x80 || plain == byte        ? byte
                       : lower && plain >= 'A' && plain <= 'Z' ? static_cast<char>(plain - 'A' + 'a')
                                                              : plain);
    }
    if (auto it = kCurrent.find(name); it != kCurrent.end()) name = it->second;
    for (std::size_t at = 0; (at = name.find("St ", at)) != std::string::npos; at += 3) {
        if (at == 0 || name[at - 1] == ' ') name.insert(at + 2, ".");
    }
    return name;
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

// --- the city list -----------------------------------------------------------------

struct CityLine {
    int line = 0;
    std::string name, zone, country_code, country;
    std::int64_t population = 0;
    bool capital = false;
};

bool printable_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The list as its header describes it; false with the first fault.
bool read_city_list(const std::string& path, std::vector<CityLine>& cities, std::string& header,
                    std::string& error) {
    std::string text;
    if (!read_file(path, text)) {
        error = "cannot read the city list " + path;
        return false;
    }
    std::vector<std::string> lines = split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    bool in_sources = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = path + " line " + std::to_string(i + 1) + ": ";
        if (!line.empty() && line[0] == '#') {
            // The paragraph that names the sources, their versions and licences.
            if (line.rfind("# Sources", 0) == 0) in_sources = true;
            if (line == "#") in_sources = false;
            if (in_sources) header += "  " + line.substr(std::min<std::size_t>(line.size(), 2)) + "\n";
            continue;
        }
        const std::vector<std::string> fields = split(line, '\t');
        if (fields.size() != 6) {
            error = where + std::to_string(fields.size()) + " fields, not 6";
            return false;
        }
        CityLine city;
        city.line = static_cast<int>(i + 1);
        city.name = fields[0];
        city.zone = fields[1];
        city.country_code = fields[2];
        city.country = fields[3];
        if (city.name.empty() || city.name.size() > static_cast<std::size_t>(kNameMaxChars) ||
            !printable_ascii(city.name) || city.name.front() == ' ' || city.name.back() == ' ') {
            error = where + "the name is not 1 to 39 bytes of trimmed printable ASCII";
            return false;
        }
        if (city.zone.find('/') == std::string::npos || city.zone.find("..") != std::string::npos ||
            city.zone[0] == '/') {
            error = where + "\"" + city.zone + "\" is no zone name";
            return false;
        }
        if (city.country_code.size() != 2 || !printable_ascii(city.country) || city.country.empty()) {
            error = where + "the country is not a code and a printable ASCII name";
            return false;
        }
        const std::string& population = fields[4];
        if (population.empty() || population.size() > 12 ||
            !std::all_of(population.begin(), population.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            error = where + "the population is no whole number";
            return false;
        }
        city.population = std::stoll(population);
        if (fields[5] != "capital" && fields[5] != "city") {
            error = where + "the kind is neither capital nor city";
            return false;
        }
        city.capital = fields[5] == "capital";
        cities.push_back(std::move(city));
    }
    return true;
}

// The zone a link names, followed to the end; a zone as it is.
std::string canonical_zone(const std::map<std::string, std::string>& target_of, std::string zone) {
    for (int hop = 0; hop < 8; ++hop) {
        auto it = target_of.find(zone);
        if (it == target_of.end()) break;
        zone = it->second;
    }
    return zone;
}

bool from_city_list(NameKind kind) {
    return kind == NameKind::Capital || kind == NameKind::PopulousCity;
}
bool names_a_city(NameKind kind) { return kind == NameKind::City || from_city_list(kind); }

// Over the table's limit the lowest tier gives way first; zone cities and UTC never.
enum class Tier { OldName, PopulousCity, CountryOfListedCity, Country, Capital, Kept };

// Over the table's limit the lowest tier gives way first: old names, then
// the list's cities from the least populous, then countries whose zone's
// city is listed, other countries, capitals; within a tier from the last.
void give_way_over_limit(int max_records, std::vector<Entry>& kept,
                         std::vector<std::string>& omitted) {
    auto city_listed = [&](const std::string& zone) {
        for (const Entry& entry : kept)
            if (entry.kind == NameKind::City && entry.zone == zone) return true;
        return false;
    };
    auto tier_of = [&](const Entry& entry) {
        Tier by_kind = Tier::Kept;
        switch (entry.kind) {
            case NameKind::OldName: by_kind = Tier::OldName; break;
            case NameKind::Country:
                by_kind = city_listed(entry.zone) ? Tier::CountryOfListedCity : Tier::Country;
                break;
            case NameKind::Capital: by_kind = Tier::Capital; break;
            case NameKind::PopulousCity: by_kind = Tier::PopulousCity; break;
            case NameKind::City: case NameKind::Utc: break;
        }
        const Tier by_list = entry.capital            ? Tier::Capital
                             : entry.population >= 0 ? Tier::PopulousCity
                                                     : Tier::OldName;
        return std::max(by_kind, by_list);
    };
    const std::ptrdiff_t excess = static_cast<std::ptrdiff_t>(kept.size()) - max_records;
    if (excess <= 0) return;
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<Tier> tiers;
    for (const Entry& entry : kept) tiers.push_back(tier_of(entry));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (tiers[a] != tiers[b]) return tiers[a] < tiers[b];
        if (tiers[a] == Tier::PopulousCity && kept[a].population != kept[b].population)
            return kept[a].population < kept[b].population;
        return a > b;
    });
    static const char* const kWhy[] = {
        "the name of a link (a zone renamed or merged into another)",
        "among the least populous cities of the list",
        "a country whose zone's city is listed",
        "a country",
        "a capital",
    };
    std::vector<bool> gone(kept.size(), false);
    for (std::ptrdiff_t k = 0; k < excess; ++k) {
        const std::size_t i = order[static_cast<std::size_t>(k)];
        if (tiers[i] == Tier::Kept) break;
        gone[i] = true;
        std::string why = kWhy[static_cast<int>(tiers[i])];
        if (tiers[i] == Tier::PopulousCity)
            why += " (" + std::to_string(kept[i].population) + " people)";
        omitted.push_back("\"" + utf8(kept[i].name) + "\" (" + kept[i].source +
                          "): beyond the table's " + std::to_string(max_records) +
                          " records: " + why);
    }
    std::vector<Entry> left;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!gone[i]) left.push_back(std::move(kept[i]));
    kept = std::move(left);
}

// A name shared by places apart: each city among them takes its country,
// or the country's code where the name would pass 39 bytes.
void name_shared_names_by_country(const std::vector<CityLine>& cities,
                                  const std::vector<std::pair<std::string, std::string>>& countries,
                                  std::vector<Entry>& kept, std::vector<std::string>& renamed) {
    std::map<std::string, std::string> country_name;  // code -> plain ASCII name
    for (const CityLine& city : cities) country_name.emplace(city.country_code, city.country);
    for (const auto& [code, name] : countries)
        if (printable_ascii(name)) country_name.emplace(code, name);
    std::map<std::string, std::vector<std::size_t>> sharing;
    for (std::size_t i = 0; i < kept.size(); ++i) sharing[same_name_key(kept[i].name)].push_back(i);
    for (const auto& [key, indices] : sharing) {
        if (indices.size() < 2) continue;
        for (std::size_t i : indices) {
            Entry& entry = kept[i];
            if (!names_a_city(entry.kind) || entry.country_code.empty()) continue;
            auto named = country_name.find(entry.country_code);
            std::string name = entry.name + ", " +
                               (named != country_name.end() ? named->second : entry.country_code);
            std::string how = "shares its name with a place elsewhere";
            if (name.size() > static_cast<std::size_t>(kNameMaxChars)) {
                how += "; \"" + utf8(name) + "\" passes 39 bytes, so the country's code";
                name = entry.name + ", " + entry.country_code;
            }
            if (name.size() > static_cast<std::size_t>(kNameMaxChars)) continue;
            renamed.push_back("\"" + utf8(entry.name) + "\" (" + entry.zone + ") is \"" +
                              utf8(name) + "\": " + how);
            entry.name = std::move(name);
        }
    }
}

}  // namespace

const ZoneResult* find_zone(const Result& result, const std::string& zone) {
    for (const ZoneResult& analysed : result.zones)
        if (analysed.zone == zone) return &analysed;
    return nullptr;
}

bool generate(const Options& options, Result& result, std::string& error) {
    result = Result{};
    std::vector<CityLine> cities;
    if (!options.cities.empty() &&
        !read_city_list(options.cities, cities, result.cities_header, error))
        return false;
    result.city_lines = static_cast<int>(cities.size());
    std::string text;

    // Zones and the countries they serve: zone.tab has one country per line and
    // lists every country; zone1970.tab is the fallback.
    std::vector<std::string> zones;
    std::map<std::string, std::vector<std::string>> zones_of_country;
    std::map<std::string, std::string> country_of_zone;
    bool have_tab = read_file(options.zoneinfo + "/zone.tab", text);
    if (!have_tab && !read_file(options.zoneinfo + "/zone1970.tab", text)) {
        error = "neither zone.tab nor zone1970.tab in " + options.zoneinfo;
        return false;
    }
    for (const std::string& line : lines_of(text)) {
        std::vector<std::string> fields = split(line, '	');
        if (fields.size() < 3) continue;
        if (std::find(zones.begin(), zones.end(), fields[2]) == zones.end()) zones.push_back(fields[2]);
        const std::vector<std::string> codes = split(fields[0], ',');
        country_of_zone.emplace(fields[2], codes.front());
        for (const std::string& cc : codes) zones_of_country[cc].push_back(fields[2]);
    }

    std::vector<std::pair<std::string, std::string>> countries;  // code, name
    if (read_file(options.zoneinfo + "/iso3166.tab", text))
        for (const std::string& line : lines_of(text)) {
            std::vector<std::string> fields = split(line, '	');
            if (fields.size() >= 2) countries.emplace_back(fields[0], fields[1]);
        }

    std::vector<std::pair<std::string, std::string>> links;  // link, target
    std::map<std::string, std::string> target_of;
    result.tzdata_version = "unknown";
    if (read_file(options.zoneinfo + "/tzdata.zi", text)) {
        for (std::string& line : split(text, '\n')) {
            if (line.rfind("# version ", 0) == 0) result.tzdata_version = line.substr(10);
            std::vector<std::string> fields = split(line, ' ');
            if (fields.size() == 3 && fields[0] == "L") {
                links.emplace_back(fields[2], fields[1]);
                target_of.emplace(fields[2], fields[1]);
            }
        }
    }
    auto country_code_of = [&](const std::string& zone) {
        auto it = country_of_zone.find(zone);
        return it == country_of_zone.end() ? std::string() : it->second;
    };

    // Candidate names in order of precedence: UTC, cities, countries, old names.
    std::vector<Entry> candidates;
    candidates.push_back({"UTC", "Etc/UTC", NameKind::Utc, "Etc/UTC", ""});
    for (const std::string& zone : zones)
        candidates.push_back({city_of(zone), zone, NameKind::City, zone, country_code_of(zone)});
    for (const auto& [code, name] : countries) {
        auto it = zones_of_country.find(code);
        if (it != zones_of_country.end() && it->second.size() == 1)
            candidates.push_back({name, it->second[0], NameKind::Country, code, code});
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
        candidates.push_back({city_of(link), target, NameKind::OldName, link + " -> " + target,
                              country_code_of(target)});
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
        entry.name = house_spelling(to_cp1252(entry.name, dropped));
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

    // The city list, line by line. A city with the name of a place listed, in
    // its zone (links followed) or its country, is that place; any other is added.
    std::map<std::string, std::vector<std::size_t>> with_name;  // same-name key -> kept
    for (std::size_t i = 0; i < kept.size(); ++i) with_name[same_name_key(kept[i].name)].push_back(i);
    for (const CityLine& city : cities) {
        const std::string label =
            "\"" + city.name + "\" (" + city.country_code + ", line " + std::to_string(city.line) + ")";
        const std::string zone = canonical_zone(target_of, city.zone);
        std::vector<std::size_t>& same_name = with_name[same_name_key(city.name)];
        auto same_place = std::find_if(same_name.begin(), same_name.end(), [&](std::size_t i) {
            return canonical_zone(target_of, kept[i].zone) == zone ||
                   kept[i].country_code == city.country_code;
        });
        if (same_place != same_name.end()) {
            Entry& place = kept[*same_place];
            place.capital = place.capital || city.capital;
            place.population = std::max(place.population, city.population);
            std::string note = label + ": the same place as \"" + utf8(place.name) + "\" (" +
                               place.zone + ")";
            if (canonical_zone(target_of, place.zone) != zone)
                note += "; the list's zone " + city.zone + " is not taken";
            result.merged.push_back(note);
            continue;
        }
        if (zone_result(zone).fit.status == tzdb::FitStatus::LeftOut) {
            result.omitted.push_back(label + ": its zone " + zone + " is left out");
            continue;
        }
        Entry entry{city.name,
                    zone,
                    city.capital ? NameKind::Capital : NameKind::PopulousCity,
                    "line " + std::to_string(city.line),
                    city.country_code,
                    city.capital,
                    city.population};
        if (zone != city.zone) entry.source += ", by the link " + city.zone;
        same_name.push_back(kept.size());
        kept.push_back(std::move(entry));
    }

    give_way_over_limit(options.max_records, kept, result.omitted);
    name_shared_names_by_country(cities, countries, kept, result.renamed);
    // What still shares a name (a country's name, say) keeps the first.
    std::map<std::string, std::string> listed_as;
    std::vector<Entry> unique;
    for (Entry& entry : kept) {
        auto [it, fresh] = listed_as.emplace(same_name_key(entry.name),
                                             "\"" + utf8(entry.name) + "\" (" + entry.zone + ")");
        if (!fresh) {
            result.omitted.push_back("\"" + utf8(entry.name) + "\" (" + entry.source +
                                     "): already listed as " + it->second);
            continue;
        }
        unique.push_back(std::move(entry));
    }

    // In the order the program's list keeps.
    struct Listed {
        Entry entry;
        Location record;
    };
    std::vector<Listed> listed;
    for (Entry& entry : unique) {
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

    int by_method[5] = {};
    for (const Location& record : result.records)
        if (record.observes_dst != 0 && record.dst_method >= 0 && record.dst_method <= kMethodFixed)
            ++by_method[record.dst_method];
    out << "\nA fitted rule equal to a preset takes the preset's method. Of the records with\n"
        << "daylight saving, " << by_method[kMethodNorthAmerican]
        << " take the North American Rule (second Sunday of March to first\n"
        << "Sunday of November), " << by_method[kMethodEuropean]
        << " the European Rule (last Sunday of March to last Sunday of\n"
        << "October; the U.K. rule is the same dates), " << by_method[kMethodOther]
        << " keep Other Rule with dates of their own.\n";

    int capitals = 0, populous = 0;
    for (const Entry& entry : result.entries) {
        if (entry.kind == NameKind::Capital) ++capitals;
        if (entry.kind == NameKind::PopulousCity) ++populous;
    }
    const auto gave_way = std::count_if(result.omitted.begin(), result.omitted.end(),
                                        [](const std::string& line) {
                                            return line.find(": beyond the table's ") != std::string::npos;
                                        });
    if (!options.cities.empty()) {
        out << "\nCity list " << options.cities << ": " << result.city_lines << " cities; "
            << capitals + populous << " added (" << capitals << " capitals, " << populous
            << " populous cities), " << result.merged.size()
            << " the same place as a name listed.\n"
            << result.cities_header;
    }
    out << "\nWhere places apart share a name, each city among them takes \", <country>\"\n"
        << "(the country's code where that passes 39 bytes). Over the table's limit\n"
        << "these give way first: old names of zones (links), then the city list's\n"
        << "least populous cities, then countries whose zone's city is listed, other\n"
        << "countries, capitals; the zones' own cities and UTC always stay. " << gave_way << "\n"
        << (gave_way == 1 ? "name gave" : "names gave") << " way (under \"Names not listed or changed\").\n";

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
    for (const std::string& line : result.renamed) out << line << "\n";

    if (!options.cities.empty()) {
        out << "\nCities added from the city list\n-------------------------------\n";
        for (const Entry& entry : result.entries) {
            if (entry.kind != NameKind::Capital && entry.kind != NameKind::PopulousCity) continue;
            out << utf8(entry.name) << "  <- " << entry.zone << " ("
                << (entry.kind == NameKind::Capital ? "capital, " : "city, ") << entry.country_code
                << ", " << entry.source << ")\n";
        }
        out << "\nCity-list lines that are a place listed\n"
            << "---------------------------------------\n";
        for (const std::string& line : result.merged) out << line << "\n";
    }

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
        else if (entry.kind == NameKind::Capital)
            out << ", the capital of " << entry.country_code << " (city list " << entry.source << ")";
        else if (entry.kind == NameKind::PopulousCity)
            out << ", a city of " << entry.country_code << " (city list " << entry.source << ")";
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
