// Builds the predefined-places table from an IANA time-zone database folder.
#pragma once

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
};

struct ZoneResult {
    std::string zone;
    tzdb::ZoneFit fit;
};

enum class NameKind { Utc, City, Country, OldName };

struct Entry {
    std::string name;  // Windows-1252
    std::string zone;  // index key into Result::zones by name
    NameKind kind = NameKind::City;
    std::string source;  // where the name came from (zone, country code, link)
};

struct Result {
    std::string tzdata_version;        // "unknown" when the folder does not say
    std::vector<ZoneResult> zones;     // in the order first met
    std::vector<Entry> entries;        // one per record, in list order
    std::vector<Location> records;     // the table, in list order
    std::vector<std::string> omitted;  // names not listed, each with its reason
};

// Reads the folder and fills result. False with a reason when the folder lacks
// the zone table; single zones that cannot be read are left out and reported.
[[nodiscard]] bool generate(const Options& options, Result& result, std::string& error);

[[nodiscard]] const ZoneResult* find_zone(const Result& result, const std::string& zone);

// The plain-text report of every zone and name.
[[nodiscard]] std::string report_text(const Options& options, const Result& result);
// One line per record: index, name (UTF-8), zone, status, reference year right
// or wrong; tab-separated.
[[nodiscard]] std::string zones_table(const Result& result);

}  // namespace chronomap::predef
