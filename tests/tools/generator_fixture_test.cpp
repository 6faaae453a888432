// The generator on a small hand-made time-zone database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/tzdb/tzif_builder.h"
#include "tools/predef_gen.h"
#include "zone/location.h"

namespace {

using chronomap::Location;
using chronomap::RuleDate;
using namespace chronomap::predef;
using chronomap::tzdb::FitStatus;
using chronomap::tzdb::testing::tzif;

class GeneratorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/predef-fixture-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::int64_t feb15 = 1771120800, mar22 = 1774144800;  // 2026, 02:00 UTC
        zone("Etc/UTC", tzif("UTC0"));
        zone("America/Argentina/Buenos_Aires", tzif("<-03>3"));
        zone("Asia/Singapore", tzif("<+08>-8"));
        zone("Europe/Dublin", tzif("IST-1GMT0,M10.5.0,M3.5.0/1"));
        zone("America/New_York", tzif("EST5EDT,M3.2.0,M11.1.0"));
        zone("America/Chicago", tzif("CST6CDT,M3.2.0,M11.1.0"));
        zone("America/Old_Rule_Town", tzif("EST5EDT,M4.1.0,M10.5.0"));
        zone("Asia/Kolkata", tzif("IST-5:30"));
        zone("Europe/Kyiv", tzif("EET-2EEST,M3.5.0/3,M10.5.0/4"));
        // Ramadan time: no rule in the footer, but two changes in 2026.
        zone("Africa/Casablanca",
             tzif("<+01>-1", {{3600, false}, {0, true}}, {{feb15, 1}, {mar22, 0}}));
        zone("Pacific/Kiritimati", tzif("<+14>-14"));
        zone("Australia/Lord_Howe", tzif("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"));
        zone("Africa/Abidjan", tzif("GMT0"));
        zone("Atlantic/South_Georgia", tzif("<-02>2"));
        zone("Europe/Broken", tzif("CET-1").substr(0, 50));
        file("zone.tab",
             "# comment\n"
             "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\n"
             "SG\t+0117+10351\tAsia/Singapore\n"
             "IE\t+5320-00615\tEurope/Dublin\n"
             "US\t+404251-0740023\tAmerica/New_York\tEastern\n"
             "US\t+415100-0873900\tAmerica/Chicago\tCentral\n"
             "US\t+4000-07500\tAmerica/Old_Rule_Town\n"
             "IN\t+2232+08822\tAsia/Kolkata\n"
             "UA\t+5026+03031\tEurope/Kyiv\n"
             "MA\t+3339-00735\tAfrica/Casablanca\n"
             "KI\t+0152-15720\tPacific/Kiritimati\n"
             "AU\t-3133+15905\tAustralia/Lord_Howe\n"
             "CI\t+0519-00402\tAfrica/Abidjan\n"
             "GS\t-5416-03632\tAtlantic/South_Georgia\n"
             "XB\t+0000+00000\tEurope/Broken\n");
        file("iso3166.tab",
             "AR\tArgentina\nSG\tSingapore\nIE\tIreland\nUS\tUnited States\nIN\tIndia\n"
             "UA\tUkraine\nMA\tMorocco\nKI\tKiribati\nAU\tAustralia\nCI\tC\xC3\xB4te d'Ivoire\n"
             "GS\tSouth Georgia & the South Sandwich Islands\nXB\tBrokenland\n");
        file("tzdata.zi",
             "# version 2099z\n"
             "L Asia/Kolkata Asia/Calcutta\n"
             "L Europe/Kyiv Europe/Kiev\n"
             "L America/New_York US/Eastern\n"
             "L Australia/Lord_Howe Australia/LHI\n"
             "L America/Argentina/Buenos_Aires America/Buenos_Aires\n");
        options_.zoneinfo = dir_;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void file(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = std::filesystem::path(dir_) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void zone(const std::string& name, const std::string& bytes) { file(name, bytes); }

    Result run() {
        Result r;
        std::string error;
        EXPECT_TRUE(generate(options_, r, error)) << error;
        return r;
    }
    static std::vector<std::string> names(const Result& r) {
        std::vector<std::string> out;
        for (const Location& l : r.records) out.push_back(l.name);
        return out;
    }
    static const Location* named(const Result& r, const char* name) {
        for (const Location& l : r.records)
            if (std::strcmp(l.name, name) == 0) return &l;
        return nullptr;
    }

    std::string dir_;
    Options options_;
};

TEST_F(GeneratorFixture, NamesComeFromCitiesSingleZoneCountriesAndOldNamesInListOrder) {
    Result r = run();
    // No "United States" (three zones), one "Singapore", no state (LHI) or
    // non-geographic link (US/Eastern), nothing for the zones left out, and the
    // country name too long for the record loses its "the".
    std::vector<std::string> want = {
        "Abidjan", "Argentina", "Buenos Aires", "Calcutta", "Casablanca", "Chicago",
        "Cote d'Ivoire", "Dublin", "India", "Ireland", "Kiev", "Kolkata", "Kyiv",
        "Morocco", "New York", "Old Rule Town", "Singapore", "South Georgia",
        "South Georgia & South Sandwich Islands", "Ukraine", "UTC"};
    EXPECT_EQ(names(r), want);
    ASSERT_EQ(r.entries.size(), r.records.size());
    for (std::size_t i = 0; i < r.records.size(); ++i) {
        EXPECT_EQ(r.entries[i].name, r.records[i].name);
        for (std::size_t k = r.entries[i].name.size(); k < sizeof r.records[i].name; ++k)
            EXPECT_EQ(r.records[i].name[k], 0) << r.records[i].name;
    }
}

TEST_F(GeneratorFixture, RecordsCarryEachZonesStandardOffsetAndRule) {
    Result r = run();
    struct Case {
        const char* name;
        float offset;
        std::int16_t observes, method;
        RuleDate start, end;
    };
    const Case cases[] = {
        // Second Sunday of March to first Sunday of November: the North American preset.
        {"New York", -5.0f, 1, chronomap::kMethodNorthAmerican, {1, 0, 2}, {0, 0, 10}},
        // The US rule before 2007 is no preset now.
        {"Old Rule Town", -5.0f, 1, chronomap::kMethodOther, {0, 0, 3}, {3, 0, 9}},
        // Winter time as negative saving becomes GMT plus one hour in summer.
        {"Dublin", 0.0f, 1, chronomap::kMethodEuropean, {3, 0, 2}, {3, 0, 9}},
        {"Kiev", 2.0f, 1, chronomap::kMethodEuropean, {3, 0, 2}, {3, 0, 9}},
        {"Calcutta", 5.5f, 0, chronomap::kMethodNone, {-1, -1, -1}, {-1, -1, -1}},
        // Ramadan time, seen in the year's changes: GMT, summer on +01.
        {"Casablanca", 0.0f, 1, chronomap::kMethodOther, {2, 6, 2}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        const Location* l = named(r, c.name);
        ASSERT_NE(l, nullptr) << c.name;
        EXPECT_EQ(l->is_local, 0) << c.name;
        EXPECT_EQ(l->gmt_offset, c.offset) << c.name;
        EXPECT_EQ(l->observes_dst, c.observes) << c.name;
        EXPECT_EQ(l->dst_method, c.method) << c.name;
        RuleDate s = chronomap::get_rule_date(l->dst_start), e = chronomap::get_rule_date(l->dst_end);
        EXPECT_EQ((std::vector<int>{s.ordinal, s.weekday, s.month, e.ordinal, e.weekday, e.month}),
                  (std::vector<int>{c.start.ordinal, c.start.weekday, c.start.month, c.end.ordinal,
                                    c.end.weekday, c.end.month}))
            << c.name;
    }
}

TEST_F(GeneratorFixture, ReportSaysWhatWasTakenApproximatedAndLeftOut) {
    Result r = run();
    EXPECT_EQ(find_zone(r, "America/New_York")->fit.status, FitStatus::Exact);
    const ZoneResult* casablanca = find_zone(r, "Africa/Casablanca");
    EXPECT_EQ(casablanca->fit.status, FitStatus::Approximated);
    EXPECT_FALSE(casablanca->fit.right_in_year);

    std::string report = report_text(options_, r);
    for (const char* line : {
             "tzdata version 2099z",
             "Pacific/Kiritimati: left out: standard offset +14:00 lies outside -12 to +12 hours",
             "Australia/Lord_Howe: left out: daylight saving of 30 minutes",
             "Europe/Broken: left out: TZif file cut short",
             "\"Kiribati\" (KI): its zone Pacific/Kiritimati is left out",
             "\"LHI\" (link Australia/LHI to Australia/Lord_Howe): a state or region",
             "\"Singapore\" (SG): already listed as \"Singapore\" (Asia/Singapore)",
         })
        EXPECT_NE(report.find(line), std::string::npos) << line;
    std::size_t approx = report.find("Approximated zones"), left = report.find("Zones left out");
    std::size_t at = report.find("Africa/Casablanca: GMT+0.00, daylight saving");
    EXPECT_TRUE(approx < at && at < left);
}

TEST_F(GeneratorFixture, TableOverItsLimitDropsOldNamesThenCountries) {
    options_.max_records = 17;
    Result r = run();
    std::vector<std::string> n = names(r);
    ASSERT_EQ(n.size(), 17u);
    for (const char* gone : {"Kiev", "Calcutta", "South Georgia & South Sandwich Islands",
                             "Cote d'Ivoire"})
        EXPECT_EQ(std::count(n.begin(), n.end(), gone), 0) << gone;
    EXPECT_NE(report_text(options_, r).find("\"Kiev\" (Europe/Kiev -> Europe/Kyiv): beyond the"),
              std::string::npos);
}

// A list line by line: a link's zone, a case apart, the same city named twice
// in one country, a shared name, a long country name, a zone left out.
const char kCityList[] =
    "# A hand-made list.\n"
    "# Sources (for the test):\n"
    "#   a gazetteer 0.1, licence MIT\n"
    "#\n"
    "Kyiv\tEurope/Kiev\tUA\tUkraine\t2900000\tcapital\n"
    "SINGAPORE\tAsia/Singapore\tSG\tSingapore\t5000000\tcapital\n"
    "Mumbai\tAsia/Calcutta\tIN\tIndia\t12000000\tcity\n"
    "Calcutta\tAsia/Kolkata\tIN\tIndia\t4500000\tcity\n"
    "Houston\tAmerica/Chicago\tUS\tUnited States\t2300000\tcity\n"
    "Houston\tAmerica/New_York\tUS\tUnited States\t1000\tcity\n"
    "Dublin\tAmerica/New_York\tUS\tUnited States\t40000\tcity\n"
    "Chicago\tAfrica/Abidjan\tXL\tUnited Republic of the Very Long Name\t5000\tcity\n"
    "Kiritimati\tPacific/Kiritimati\tKI\tKiribati\t7000\tcity\n";

TEST_F(GeneratorFixture, CityListAddsNewPlacesWithTheirZonesAndMergesTheSamePlace) {
    file("cities.tsv", kCityList);
    options_.cities = dir_ + "/cities.tsv";
    Result r = run();
    // Cities apart that share a name take their country, or its code past 39 bytes.
    std::vector<std::string> want = {
        "Abidjan", "Argentina", "Buenos Aires", "Calcutta", "Casablanca", "Chicago, United States",
        "Chicago, XL", "Cote d'Ivoire", "Dublin, Ireland", "Dublin, United States", "Houston",
        "India", "Ireland", "Kiev", "Kolkata", "Kyiv", "Morocco", "Mumbai", "New York",
        "Old Rule Town", "Singapore", "South Georgia", "South Georgia & South Sandwich Islands",
        "Ukraine", "UTC"};
    EXPECT_EQ(names(r), want);

    // Each added city is its zone's record under its own name.
    const struct {
        const char* city;
        const char* zone_city;
    } same_zone[] = {{"Mumbai", "Kolkata"}, {"Houston", "Chicago, United States"},
                     {"Dublin, United States", "New York"}, {"Chicago, XL", "Abidjan"}};
    for (const auto& c : same_zone) {
        const Location *city = named(r, c.city), *zone = named(r, c.zone_city);
        ASSERT_TRUE(city && zone) << c.city;
        EXPECT_EQ(std::memcmp(&city->is_local, &zone->is_local,
                              sizeof(Location) - offsetof(Location, is_local)),
                  0)
            << c.city;
    }

    std::string report = report_text(options_, r);
    for (const char* line : {
             "a gazetteer 0.1, licence MIT",
             "Mumbai  <- Asia/Kolkata (city, IN, line 7, by the link Asia/Calcutta)",
             "\"Kyiv\" (UA, line 5): the same place as \"Kyiv\" (Europe/Kyiv)\n",
             "\"SINGAPORE\" (SG, line 6): the same place as \"Singapore\" (Asia/Singapore)",
             "\"Houston\" (US, line 10): the same place as \"Houston\" (America/Chicago); the "
             "list's zone America/New_York is not taken",
             "\"Kiritimati\" (KI, line 13): its zone Pacific/Kiritimati is left out",
             "\"Chicago\" (Africa/Abidjan) is \"Chicago, XL\"",
             "\"Dublin\" (Europe/Dublin) is \"Dublin, Ireland\"",
         })
        EXPECT_NE(report.find(line), std::string::npos) << line;
}

// Old names go first, then the least populous cities; a name left alone by
// then needs no country.
TEST_F(GeneratorFixture, OverTheLimitLeastPopulousCitiesGiveWayAfterOldNames) {
    file("cities.tsv", kCityList);
    options_.cities = dir_ + "/cities.tsv";
    options_.max_records = 22;
    Result r = run();
    std::vector<std::string> n = names(r);
    ASSERT_EQ(n.size(), 22u);
    for (const char* gone : {"Kiev", "Chicago, XL", "Dublin, United States"})
        EXPECT_EQ(std::count(n.begin(), n.end(), gone), 0) << gone;
    // Calcutta is an old name, but also a city of the list.
    for (const char* kept : {"Calcutta", "Chicago", "Dublin", "Houston", "Mumbai"})
        EXPECT_EQ(std::count(n.begin(), n.end(), kept), 1) << kept;
    EXPECT_NE(report_text(options_, r).find("\"Chicago\" (line 12): beyond the table's 22 records: "
                                            "among the least populous cities of the list (5000 people)"),
              std::string::npos);
}

TEST_F(GeneratorFixture, CityListThatCannotBeReadWhollyFails) {
    const struct {
        const char* what;
        const char* text;  // null: no file
        const char* error;
    } cases[] = {
        {"missing", nullptr, "cannot read the city list"},
        {"five fields", "Lima\tAmerica/Lima\tPE\tPeru\t9000000\n", "line 1: 5 fields, not 6"},
        {"name not ASCII", "Bogot\xC3\xA1\tAmerica/Bogota\tCO\tColombia\t1\tcapital\n",
         "line 1: the name is not"},
        {"no zone", "Lima\tLima\tPE\tPeru\t9000000\tcapital\n", "line 1: \"Lima\" is no zone"},
        {"population", "#\nLima\tAmerica/Lima\tPE\tPeru\t-9\tcapital\n", "line 2: the population"},
    };
    for (const auto& c : cases) {
        const std::string path = dir_ + "/list-" + c.what;
        if (c.text) file("list-" + std::string(c.what), c.text);
        options_.cities = path;
        Result r;
        std::string error;
        EXPECT_FALSE(generate(options_, r, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(GeneratorFixture, FolderWithoutZoneTableFails) {
    options_.zoneinfo = dir_ + "/Etc";
    Result r;
    std::string error;
    EXPECT_FALSE(generate(options_, r, error));
    EXPECT_NE(error.find("zone.tab"), std::string::npos);
}

}  // namespace
