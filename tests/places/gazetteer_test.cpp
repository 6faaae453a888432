#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "places/gazetteer.h"
#include "text/cp1252.h"

namespace chronomap::places {
namespace {

const Gazetteer& fixture() {
    static const auto g = [] {
        std::string error;
        auto loaded = Gazetteer::open(CHRONOMAP_PLACES_FIXTURE, &error);
        EXPECT_TRUE(loaded) << error;
        return loaded;
    }();
    return *g;
}

// Each match as "shown, region" in UTF-8.
std::vector<std::string> lines(const std::vector<Match>& matches) {
    std::vector<std::string> out;
    for (const Match& m : matches) out.push_back(cp1252_to_utf8(m.shown) + ", " + cp1252_to_utf8(m.place->region));
    return out;
}

std::vector<std::string> found(const Gazetteer& g, std::string_view typed_utf8, std::size_t limit = 10) {
    return lines(g.find(utf8_to_cp1252(typed_utf8), limit));
}

using Lines = std::vector<std::string>;

TEST(GazetteerFind, MatchesAnyWordStartIgnoringCaseAccentsAndPunctuation) {
    const struct {
        std::string_view typed;
        Lines want;
    } cases[] = {
        {"sao paulo", {"Sao Paulo, Brazil"}},
        {"São", {"São Paulo, Brazil"}},
        {"ZÜRICH", {"Zürich, Switzerland"}},
        {"sa", {"Sao Paulo, Brazil", "Saint Petersburg, Russia", "San Jose, California", "San Jose, Costa Rica",
                "Saidu Sharif, Pakistan"}},
        {"san jose", {"San Jose, California", "San Jose, Costa Rica"}},
        {"st petersburg", {"St. Petersburg, Russia", "St. Petersburg, Florida"}},
        {"St.-Petersburg", {"St. Petersburg, Russia", "St. Petersburg, Florida"}},
        {"frankfurt", {"Frankfurt am Main, Hesse"}},
        {"main", {"Frankfurt am Main, Hesse"}},
        {"genev", {"Geneve, Switzerland", "Geneva, Illinois"}},
        {"geneva", {"Geneva, Switzerland", "Geneva, Illinois"}},
        {"genf", {"Genf, Switzerland"}},
        {"n'dj", {"N'Djamena, Chad"}},
        {"ndjam", {"Ndjamena, Chad"}},
        // A whole name, then a name the text starts, then a later word.
        {"york", {"York, United Kingdom", "New York City, New York"}},
        {"san", {"Sankt-Peterburg, Russia", "San Jose, California", "San Jose, Costa Rica"}},
        {"new york", {"New York City, New York"}},
        {"  -- ", {}},
        {"xyz", {}},
        {"sa jose", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(fixture(), c.typed), c.want) << c.typed;
}

TEST(GazetteerFind, ACountrysNameFindsItsCapitalAndLargestPlaces) {
    EXPECT_EQ(found(fixture(), "switzerland"), (Lines{"Zurich, Switzerland", "Geneve, Switzerland", "Bern, Switzerland"}));
    EXPECT_EQ(found(fixture(), "brazil"), (Lines{"Sao Paulo, Brazil", "Brasilia, Brazil"}));
    // Three of the United States' places, most populous first, and the one
    // place of the United Kingdom.
    EXPECT_EQ(found(fixture(), "united"), (Lines{"New York City, New York", "San Jose, California",
                                                 "St. Petersburg, Florida", "York, United Kingdom"}));
}

TEST(GazetteerFind, TheLimitKeepsTheBest) {
    EXPECT_EQ(found(fixture(), "sa", 2), (Lines{"Sao Paulo, Brazil", "Saint Petersburg, Russia"}));
    EXPECT_TRUE(found(fixture(), "sa", 0).empty());
}

TEST(GazetteerExact, WholeNamesOnlyInTheListsOrderAndNoCountries) {
    const auto exact = [](std::string_view name) { return lines(fixture().exact(utf8_to_cp1252(name))); };
    EXPECT_EQ(exact("GENEVA"), (Lines{"Geneva, Switzerland", "Geneva, Illinois"}));
    EXPECT_EQ(exact("st. petersburg"), (Lines{"St. Petersburg, Russia", "St. Petersburg, Florida"}));
    EXPECT_EQ(exact("Sao Paulo"), (Lines{"Sao Paulo, Brazil"}));
    EXPECT_TRUE(exact("genev").empty());
    EXPECT_TRUE(exact("Switzerland").empty());
    EXPECT_TRUE(exact("York City").empty());
}

TEST(GazetteerFile, KeepsEachPlacesFieldsAndSkipsLinesItCannotUse) {
    const Gazetteer& g = fixture();
    ASSERT_EQ(g.size(), 15u);  // the two broken lines left out
    const Place& sp = g.place(0);
    EXPECT_EQ(cp1252_to_utf8(sp.name), "São Paulo");
    EXPECT_EQ(sp.ascii, "Sao Paulo");
    EXPECT_EQ(sp.country_code, "BR");
    EXPECT_EQ(sp.zone, "America/Sao_Paulo");
    EXPECT_EQ(sp.population, 10021295);
    EXPECT_FALSE(sp.capital);
    int names = 0;
    g.for_each_name([&](std::string_view name, const Place& p) {
        ++names;
        EXPECT_NE(name, p.country) << "country names are no place's name";
    });
    EXPECT_EQ(names, 15 + 5 + 10);  // own names, ASCII forms that differ, alternates
}

TEST(GazetteerFile, AMissingFileSaysWhy) {
    std::string error;
    EXPECT_EQ(Gazetteer::open("/nonexistent/gazetteer.tsv", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/gazetteer.tsv"), std::string::npos);
    EXPECT_NE(error.find("No such file"), std::string::npos);
}

TEST(GazetteerFile, OddTextGivesNoPlaceRatherThanAFault) {
    for (const char* text : {"", "\n\n", "\t\t\t\t\t\t\t\t", "a\tb\tc\td\te\tf\tg\t-1\tcity",
                             "a\tb\tc\td\te\tf\tg\t99999999999999999999999\tcity",
                             "a\t\tc\td\te\tf\tg\t1\tcity"}) {
        const auto g = Gazetteer::parse(text);
        EXPECT_EQ(g->size(), 0u) << text;
        EXPECT_TRUE(g->find("a", 5).empty());
    }
}

// The shipped data: names a user may type, with the place the first line must be.
TEST(ShippedGazetteer, FindsWhatPeopleTypeFirst) {
    setenv("CHRONOMAP_GAZETTEER", CHRONOMAP_SHIPPED_GAZETTEER, 1);
    const Gazetteer* g = installed_gazetteer();
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->size(), 20000u);
    const struct {
        std::string_view typed, ascii, cc, zone;
    } cases[] = {
        {"genev", "Geneve", "CH", "Europe/Zurich"},
        {"Mountain View", "Mountain View", "US", "America/Los_Angeles"},
        {"san jose", "San Jose", "US", "America/Los_Angeles"},
        {"São Paulo", "Sao Paulo", "BR", "America/Sao_Paulo"},
        {"Bangalore", "Bengaluru", "IN", "Asia/Kolkata"},
        {"bombay", "Mumbai", "IN", "Asia/Kolkata"},
        {"kiev", "Kyiv", "UA", "Europe/Kyiv"},
        {"munich", "Munich", "DE", "Europe/Berlin"},
        {"st petersburg", "Saint Petersburg", "RU", "Europe/Moscow"},
        {"frankfurt", "Frankfurt am Main", "DE", "Europe/Berlin"},
        {"calgary", "Calgary", "CA", "America/Edmonton"},
        {"las vegas", "Las Vegas", "US", "America/Los_Angeles"},
        {"edinb", "Edinburgh", "GB", "Europe/London"},
        {"porto", "Porto", "PT", "Europe/Lisbon"},
        {"maoming", "Maoming", "CN", "Asia/Shanghai"},
        {"juarez", "Juarez", "MX", "America/Ciudad_Juarez"},
        {"france", "Paris", "FR", "Europe/Paris"},
    };
    for (const auto& c : cases) {
        const auto m = g->find(utf8_to_cp1252(c.typed), 10);
        ASSERT_FALSE(m.empty()) << c.typed;
        EXPECT_EQ(m[0].place->ascii, c.ascii) << c.typed;
        EXPECT_EQ(m[0].place->country_code, c.cc) << c.typed;
        EXPECT_EQ(m[0].place->zone, c.zone) << c.typed;
    }
}

}  // namespace
}  // namespace chronomap::places
