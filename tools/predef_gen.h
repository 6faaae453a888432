// Builds the predefined-places table from an IANA time-zone database folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/files.h"
#include "tzdb/fit.h"
#include "zone/location.h"

namespace chronomap::predef {

struct Options {
    std::string zoneinfo = "/usr/share/zoneinfo";
    int year = 2026;  // the year whose clocks the table must show; rules fit 28 years from it
    int max_records = kMaxPredefined;
    std::string cities;  // the city list (data/cities.tsv); empty: the zones' names only
};

struct ZoneResult {
    std::string zone;
    tzdb::ZoneFit fit;
};

// Where a name came from: the zone database (UTC, a zone's city, a country
// with one zone, a link's old name) or the city list (a capital, a populous city).
enum class NameKind { Utc, City, Country, OldName, Capital, PopulousCity };

struct Entry {
    std::string name;  // Windows-1252
    std::string zone;  // index key into Result::zones by name
    NameKind kind = NameKind::City;
    std::string source;        // where the name came from (zone, country code, link, list line)
    std::string country_code;  // ISO 3166 code of the place; empty for UTC
    // What the city list says of the same place, merged into this entry.
    bool capital = false;
    std::int64_t population = -1;  // -1: not in the city list
};

struct Result {
    std::string tzdata_version;        // "unknown" when the folder does not say
    std::vector<ZoneResult> zones;     // in the order first met
    std::vector<Entry> entries;        // one per record, in list order
    std::vector<Location> records;     // the table, in list order
    std::vector<std::string> omitted;  // names not listed, each with its reason
    std::vector<std::string> merged;   // city-list lines that are a place listed already
    std::vector<std::string> renamed;  // names that took their country to stay apart
    std::string cities_header;         // the city list's lines naming its sources
    int city_lines = 0;                // cities the list holds
};

// Reads the folder (and the city list, when named) and fills result. False with
// a reason when the folder lacks the zone table or the city list cannot be read
// or has a malformed line; single zones that cannot be read are left out and
// reported.
[[nodiscard]] bool generate(const Options& options, Result& result, std::string& error);

[[nodiscard]] const ZoneResult* find_zone(const Result& result, const std::string& zone);

// The plain-text report of every zone and name.
[[nodiscard]] std::string report_text(const Options& options, const Result& result);
// One line per record: index, name (UTF-8), zone, status, reference year right
// or wrong; tab-separated.
[[nodiscard]] std::string zones_table(const Result& result);

}  // namespace chronomap::predef
