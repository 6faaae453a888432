// Which records stand for a zone, and the clocks shown for them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/tzdb/scoped_tz.h"
#include "tests/tzdb/tzif_builder.h"
#include "tzdb/fit.h"
#include "tzdb/name_index.h"
#include "tzdb/place_zone.h"
#include "tzdb/zone_time.h"
#include "zone/clock_text.h"

namespace chronomap::tzdb {
namespace {

using testing::ScopedTz;

constexpr int kYear = 2026;

Location named(const char* name, Location record) {
    std::memset(record.name, 0, sizeof record.name);
    std::strncpy(record.name, name, kNameMaxChars);
    return record;
}

// A zone that kept daylight saving by a rule until the end of 2022 and has
// had none since, as Mexico's did.
std::string dropped_dst_zone() {
    const PosixTz rule = *parse_posix_tz("CST6CDT,M4.1.0,M10.5.0");
    std::vector<std::pair<std::int64_t, int>> transitions;
    for (int y = 1990; y <= 2022; ++y) {
        transitions.push_back({posix_start_utc(rule, y), 1});
        transitions.push_back({posix_end_utc(rule, y), 0});
    }
    return testing::tzif("<-06>6", {{-6 * 3600, false}, {-5 * 3600, true}}, transitions);
}

// A zoneinfo folder and an index of a few names, made for the test.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("chronomap-place-" + std::to_string(::getpid()));
        write("Fix/London", testing::tzif("GMT0BST,M3.5.0/1,M10.5.0"));
        write("Fix/New_York", testing::tzif("EST5EDT,M3.2.0,M11.1.0"));
        write("Fix/Tokyo", testing::tzif("JST-9"));
        write("Fix/Mexico_City", dropped_dst_zone());
        write("Fix/Costa_Rica", testing::tzif("CST6"));
        index_bytes_ = name_index_bytes({{"London", "Fix/London"},
                                         {"New York", "Fix/New_York"},
                                         {"Tokyo", "Fix/Tokyo"},
                                         {"Mexico City", "Fix/Mexico_City"},
                                         {"St. Petersburg", "Fix/London"},
                                         // One key, two zones: the dialog lists "San Jose" first.
                                         {"San Jose", "Fix/Costa_Rica"},
                                         {"San Jos\xE9", "Fix/New_York"},
                                         {"Nowhere", "Fix/Missing"}});
        index_ = NameIndex::over(index_bytes_);
        ASSERT_NE(index_, nullptr);
        zones_ = std::make_unique<ZoneCache>(folder_.string());
        places_ = std::make_unique<PlaceZones>(*zones_, index_.get());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void write(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    Location fit(const char* zone, int year) {
        const ZoneFit fitted = fit_record(*zones_->find(zone), year);
        EXPECT_NE(fitted.status, FitStatus::LeftOut) << zone;
        return fitted.record;
    }

    std::filesystem::path folder_;
    std::string index_bytes_;
    std::unique_ptr<NameIndex> index_;
    std::unique_ptr<ZoneCache> zones_;
    std::unique_ptr<PlaceZones> places_;
};

TEST_F(Fixture, RecordsStandForAZoneOnlyWithItsNameAndOneOfItsRecentFits) {
    Location london_hours = fit("Fix/London", kYear);
    london_hours.gmt_offset = 1.0f;
    Location london_rule = fit("Fix/London", kYear);
    RuleDate end = get_rule_date(london_rule.dst_end);
    end.month = 8;
    set_rule_date(london_rule.dst_end, end);
    const Location mexico_2021 = fit("Fix/Mexico_City", 2021);
    ASSERT_FALSE(same_zone_fields(mexico_2021, fit("Fix/Mexico_City", kYear)));

    struct Case {
        const char* what;
        Location record;
        const char* zone;  // "" for the user's own
        bool rules_changed;
        int year = kYear;
    };
    const Case cases[] = {
        {"an exact fit", named("London", fit("Fix/London", kYear)), "Fix/London", false},
        {"matched as the dialog matches", named("st petersburg", fit("Fix/London", kYear)), "Fix/London", false},
        {"an old fit under rules since changed", named("Mexico City", mexico_2021), "Fix/Mexico_City", true},
        // Its last year of daylight saving was 2022.
        {"an old fit ten years on", named("Mexico City", mexico_2021), "Fix/Mexico_City", true, 2032},
        {"an old fit more than ten years on", named("Mexico City", mexico_2021), "", false, 2033},
        {"hours the user changed", named("London", london_hours), "", false},
        {"a rule the user changed", named("London", london_rule), "", false},
        {"a known name with a zone of its own", named("Tokyo", fit("Fix/New_York", kYear)), "", false},
        {"a name of two zones takes the first listed", named("San Jos\xE9", fit("Fix/Costa_Rica", kYear)),
         "Fix/Costa_Rica", false},
        {"and not the other", named("San Jose", fit("Fix/New_York", kYear)), "", false},
        {"a name matching nothing", named("Atlantis", fit("Fix/London", kYear)), "", false},
        {"a name whose zone file is missing", named("Nowhere", fit("Fix/London", kYear)), "", false},
    };
    for (const Case& c : cases) {
        const Standing standing = places_->classify(c.record, c.year);
        EXPECT_EQ(standing.zone, c.zone) << c.what;
        EXPECT_EQ(standing.stands(), *c.zone != '\0') << c.what;
        EXPECT_EQ(standing.rules_changed, c.rules_changed) << c.what;
    }
}

TEST_F(Fixture, TooltipTextsSayWhichIsWhich) {
    EXPECT_EQ(standing_text(places_->classify(named("Atlantis", make_blank()), kYear)), "your own rule");
    EXPECT_EQ(standing_text(places_->classify(named("London", fit("Fix/London", kYear)), kYear)),
              "kept in step with Fix/London");
    const std::string changed =
        standing_text(places_->classify(named("Mexico City", fit("Fix/Mexico_City", 2021)), kYear));
    EXPECT_NE(changed.find("kept in step with Fix/Mexico_City"), std::string::npos);
    EXPECT_NE(changed.find("rules have changed"), std::string::npos);
    EXPECT_NE(changed.find("Change"), std::string::npos);
}

TEST_F(Fixture, ForgettingReadsTheZoneFilesAgain) {
    const Location london = named("London", fit("Fix/London", kYear));
    ASSERT_TRUE(places_->classify(london, kYear).stands());
    std::filesystem::remove(folder_ / "Fix/London");
    EXPECT_TRUE(places_->classify(london, kYear).stands());  // kept until told
    places_->forget();
    EXPECT_FALSE(places_->classify(london, kYear).stands());
}

// A run that keeps its fits leaves a file the next run reads in place of the
// zone files: the same standings, and the zones' exact offsets through the
// kept years, with and without daylight saving, and an old fit still old.
TEST_F(Fixture, AKeptFileGivesTheNextRunTheSameStandingsAndOffsetsWithoutTheZoneFiles) {
    write("tzdata.zi", "# version 2026a\n");  // what the kept file is stamped with
    const std::string kept = (folder_ / "cache/fits").string();
    const Location records[] = {named("London", fit("Fix/London", kYear)),
                                named("Tokyo", fit("Fix/Tokyo", kYear)),
                                named("Mexico City", fit("Fix/Mexico_City", 2021))};
    places_->keep_in(kept, kYear);
    std::vector<Standing> first;
    for (const Location& r : records) first.push_back(places_->classify(r, kYear));
    places_->save();

    std::vector<TzData> zones;
    for (const char* zone : {"Fix/London", "Fix/Tokyo", "Fix/Mexico_City"}) {
        zones.push_back(*zones_->find(zone));
        write(zone, "unread");  // the release is unchanged: only the kept file is read
    }
    ZoneCache cold(folder_.string());
    PlaceZones next(cold, index_.get());
    next.keep_in(kept, kYear);
    for (std::size_t i = 0; i < std::size(records); ++i) {
        const Standing again = next.classify(records[i], kYear);
        ASSERT_TRUE(again.stands()) << records[i].name;
        EXPECT_EQ(again.zone, first[i].zone);
        EXPECT_EQ(again.rules_changed, first[i].rules_changed) << records[i].name;
        for (std::int64_t t = year_start_utc(kYear - 1); t < year_start_utc(kYear + 2); t += 3600) {
            const ZoneOffset want = zone_offset_at(zones[i], t), got = zone_offset_at(again.times, t);
            ASSERT_EQ(got.utoff, want.utoff) << records[i].name << " at " << t;
            ASSERT_EQ(got.isdst, want.isdst) << records[i].name << " at " << t;
            ASSERT_EQ(got.standard, want.standard) << records[i].name << " at " << t;
        }
    }
}

// What records stand for is kept in the file by their bytes, in the order the
// run asked: the next run asks the same and needs neither the index nor the
// zones' fits. A record changed since, or another order, is worked out as
// if nothing were kept; so is everything under another index.
TEST_F(Fixture, AKeptRunsStandingsComeBackWithoutTheIndexAndOnlyForTheSameRecordsAndIndex) {
    write("tzdata.zi", "# version 2026a\n");
    const std::string kept = (folder_ / "cache/fits").string(), index_file = (folder_ / "idx").string();
    std::ofstream(index_file, std::ios::binary) << index_bytes_;
    Location london_hours = named("London", fit("Fix/London", kYear));
    london_hours.gmt_offset = 1.0f;
    const std::vector<Location> records = {
        named("London", fit("Fix/London", kYear)),        named("st petersburg", fit("Fix/London", kYear)),
        named("Mexico City", fit("Fix/Mexico_City", 2021)), named("Tokyo", fit("Fix/New_York", kYear)),
        named("San Jos\xE9", fit("Fix/Costa_Rica", kYear)), named("Atlantis", fit("Fix/London", kYear)),
        named("Nowhere", fit("Fix/London", kYear)),         named("Tokyo", fit("Fix/Tokyo", kYear))};
    // What a run that keeps nothing says.
    auto fresh = [&](const Location& r) { return places_->classify(r, kYear); };
    auto expect_as_fresh = [&](PlaceZones& run, const std::vector<Location>& asked, const char* what) {
        for (const Location& r : asked) {
            const Standing got = run.classify(r, kYear), want = fresh(r);
            EXPECT_EQ(got.zone, want.zone) << what << ": " << r.name;
            EXPECT_EQ(got.rules_changed, want.rules_changed) << what << ": " << r.name;
            if (got.stands()) {
                EXPECT_EQ(zone_offset_at(got.times, year_start_utc(kYear) + 180 * 86400).utoff,
                          zone_offset_at(want.times, year_start_utc(kYear) + 180 * 86400).utoff)
                    << what << ": " << r.name;
            }
        }
    };
    {
        const std::unique_ptr<NameIndex> index = NameIndex::open(index_file);
        PlaceZones first(*zones_, index.get());
        first.keep_in(kept, kYear);
        expect_as_fresh(first, records, "the first run");
        first.save();
    }
    {
        // The index looked at but gone before it is read: only what is kept answers.
        const std::unique_ptr<NameIndex> index = NameIndex::open_when_asked(index_file);
        std::filesystem::rename(index_file, index_file + ".away");
        PlaceZones again(*zones_, index.get());
        again.keep_in(kept, kYear);
        expect_as_fresh(again, records, "the same records again");
        EXPECT_EQ(index->zone_count(), 0u) << "the index was not read";
        std::filesystem::rename(index_file + ".away", index_file);
    }
    {
        // Another order, a record whose hours the user changed, one new.
        std::vector<Location> changed(records.rbegin(), records.rend());
        changed[3] = london_hours;
        changed.insert(changed.begin() + 5, named("New York", fit("Fix/New_York", kYear)));
        const std::unique_ptr<NameIndex> index = NameIndex::open(index_file);
        PlaceZones run(*zones_, index.get());
        run.keep_in(kept, kYear);
        expect_as_fresh(run, changed, "a changed list");
        run.save();
        PlaceZones next(*zones_, index.get());
        next.keep_in(kept, kYear);
        expect_as_fresh(next, changed, "the changed list again");
    }
    {
        // Another index, where London is New York's: London's record is then its own.
        const std::string other_bytes = name_index_bytes({{"London", "Fix/New_York"}});
        const std::unique_ptr<NameIndex> other = NameIndex::over(other_bytes);
        PlaceZones run(*zones_, other.get());
        run.keep_in(kept, kYear);
        EXPECT_FALSE(run.classify(records[0], kYear).stands());
    }
}

// A kept zone's offset holds between the instants its changes come: every
// hour of the year, read back from a kept file with the zone files gone, is
// the zone's own; and a period holds its offset from its start to its end.
TEST_F(Fixture, KeptOffsetsHoldBetweenTheZonesChangesOnly) {
    write("tzdata.zi", "# version 2026a\n");
    const std::string kept = (folder_ / "cache/fits").string();
    const char* const names[] = {"London", "New York", "Tokyo", "Mexico City"};
    const char* const zone_names[] = {"Fix/London", "Fix/New_York", "Fix/Tokyo", "Fix/Mexico_City"};
    std::vector<TzData> zones;
    for (const char* zone : zone_names) zones.push_back(*zones_->find(zone));
    const std::int64_t from = year_start_utc(kYear), until = year_start_utc(kYear + 1);
    for (const TzData& zone : zones)
        for (std::int64_t t = from; t < until; t += 3600) {
            const ZonePeriod period = zone_period_at(times_of(zone), t);
            ASSERT_TRUE(period.holds_at(t)) << t;
            const ZoneOffset at = zone_offset_at(zone, t), first = zone_offset_at(zone, period.from),
                             last = zone_offset_at(zone, period.until - 1);
            ASSERT_EQ(period.offset.utoff, at.utoff) << t;
            ASSERT_EQ(period.offset.isdst, at.isdst) << t;
            ASSERT_EQ(first.utoff, at.utoff) << t;
            ASSERT_EQ(last.utoff, at.utoff) << t;
        }

    places_->keep_in(kept, kYear);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::optional<PlaceZones::Match> match =
            places_->match(named(names[i], fit(zone_names[i], kYear)), kYear);
        ASSERT_TRUE(match) << names[i];
        ASSERT_TRUE(places_->offset_at(*match, kYear, from + 200 * 86400)) << names[i];
    }
    places_->save();
    for (const char* zone : zone_names) write(zone, "unread");
    ZoneCache cold(folder_.string());
    PlaceZones next(cold, index_.get());
    next.keep_in(kept, kYear);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::optional<PlaceZones::Match> match = next.match(named(names[i], fit(zone_names[i], kYear)), kYear);
        ASSERT_TRUE(match) << names[i];
        EXPECT_EQ(next.zone_name(match->number), zone_names[i]);
        for (std::int64_t t = from; t < until; t += 3600) {
            const std::optional<ZoneOffset> got = next.offset_at(*match, kYear, t);
            const ZoneOffset want = zone_offset_at(zones[i], t);
            ASSERT_TRUE(got) << names[i] << " at " << t;
            ASSERT_EQ(got->utoff, want.utoff) << names[i] << " at " << t;
            ASSERT_EQ(got->isdst, want.isdst) << names[i] << " at " << t;
            ASSERT_EQ(got->standard, want.standard) << names[i] << " at " << t;
        }
    }
}

// The computer's zone is kept by its data: another zone, or another year,
// is fitted for itself, never given a kept fit that is not its own.
TEST_F(Fixture, TheComputersFitIsKeptByItsDataAndYear) {
    const std::string kept = (folder_ / "cache/fits").string();
    const TzData london = *zones_->find("Fix/London"), tokyo = *zones_->find("Fix/Tokyo");
    auto same = [](const ZoneFit& a, const ZoneFit& b) {
        return a.status == b.status && a.how == b.how && same_zone_fields(a.record, b.record);
    };
    places_->keep_in(kept, kYear);
    ASSERT_TRUE(same(places_->computer_fit(london, kYear), fit_record(london, kYear, OffsetRange::Any)));
    places_->save();
    ASSERT_TRUE(std::filesystem::exists(kept));  // the fit alone is worth the file

    PlaceZones next(*zones_, index_.get());
    next.keep_in(kept, kYear);
    EXPECT_TRUE(same(next.computer_fit(london, kYear), fit_record(london, kYear, OffsetRange::Any)));
    EXPECT_TRUE(same(next.computer_fit(tokyo, kYear), fit_record(tokyo, kYear, OffsetRange::Any)));
    EXPECT_TRUE(same(next.computer_fit(london, 2021), fit_record(london, 2021, OffsetRange::Any)));
}

// The records made from the computer's zone file come back by its stamp and
// year alone.
TEST_F(Fixture, RecordsMadeFromTheComputersZoneFileAreKeptByItsStampAndYear) {
    const std::string kept = (folder_ / "cache/fits").string();
    DefaultLocal made;
    made.record = fit_record(*zones_->find("Fix/London"), kYear, OffsetRange::Any).record;
    std::strcpy(made.record.name, "Local");
    made.record.is_local = 1;
    made.from = LocalFrom::ZoneData;
    made.how = "fitted to /etc/localtime: a rule";
    // Made first: a folder made in the zoneinfo folder changes its stamp.
    std::filesystem::create_directories(folder_ / "cache");
    places_->keep_in(kept, kYear);
    places_->keep_made("/etc/localtime 1 2 3", kYear, made);
    places_->save();
    ASSERT_TRUE(std::filesystem::exists(kept));

    PlaceZones next(*zones_, index_.get());
    next.keep_in(kept, kYear);
    const std::optional<DefaultLocal> back = next.made_from("/etc/localtime 1 2 3", kYear);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(&back->record, &made.record, sizeof(Location)), 0);
    EXPECT_EQ(back->how, made.how);
    EXPECT_EQ(back->from, LocalFrom::ZoneData);
    EXPECT_EQ(back->unreadable, "");
    EXPECT_FALSE(next.made_from("/etc/localtime 1 2 4", kYear));
    EXPECT_FALSE(next.made_from("/etc/localtime 1 2 3", kYear + 1));
}

std::string text_of(const ShownClocks& clocks, const Location& place, const Standing& standing) {
    char text[kClockTextSize];
    format_clock_text(clocks.time_of(place, standing).place, false, text, sizeof text);
    return text;
}

// The computer in New York; a place in London, in step with its zone.
TEST_F(Fixture, PlacesInStepAreExactAtTheComputersTrueInstant) {
    const ScopedTz tz(std::string("EST5EDT,M3.2.0,M11.1.0"));
    const Location local = named("Local", fit("Fix/New_York", kYear));
    const Standing own{};
    const Location london = named("London", fit("Fix/London", kYear));
    const Standing in_step = places_->classify(london, kYear);
    ASSERT_TRUE(in_step.stands());

    // London changes at 01:00 UTC on 29 March; the record's window starts at its midnight.
    const ClockReading before_change{kYear, 2, 28, 20, 30, 0};  // 00:30 UTC Sunday
    const ShownClocks clocks(local, own, before_change);
    ASSERT_TRUE(local_follows_computer(local, before_change));
    EXPECT_EQ(text_of(clocks, london, in_step), "12:30 AM  Sun");
    EXPECT_EQ(text_of(clocks, london, own), " 1:30 AM  Sun");  // the record arithmetic, as it was
    EXPECT_FALSE(clocks.time_of(london, in_step).daylight_saving);

    const ShownClocks later(local, own, ClockReading{kYear, 2, 28, 21, 30, 0});
    EXPECT_EQ(text_of(later, london, in_step), " 2:30 AM  Sun");
    EXPECT_TRUE(later.time_of(london, in_step).daylight_saving);
}

TEST_F(Fixture, LocalClockLineShowsTheComputersReadingEvenInTheFirstHourOfDaylightSaving) {
    const ScopedTz tz(std::string("EST5EDT,M3.2.0,M11.1.0"));
    const Location local = named("Local", fit("Fix/New_York", kYear));
    const ClockReading first_hour{kYear, 2, 8, 0, 30, 0};  // daylight saving starts at 2:00 today
    char line[kLineTextSize];
    chronomap::local_clock_text(local, false, first_hour, line, sizeof line);
    EXPECT_STREQ(line, "11:30 PM  Sat");  // the record against itself
    ShownClocks(local, Standing{}, first_hour).local_clock_text(false, line, sizeof line);
    EXPECT_STREQ(line, "12:30 AM  Sun");
}

TEST_F(Fixture, AKeptDisagreeingLocalRecordSetsTheInstantByItsOwnRule) {
    // The computer says New York; the user keeps London, which the clock shows.
    const ScopedTz tz(std::string("EST5EDT,M3.2.0,M11.1.0"));
    const Location local = named("Local", fit("Fix/London", kYear));
    const ClockReading reading{kYear, 6, 10, 14, 30, 0};
    ASSERT_FALSE(local_follows_computer(local, reading));
    const ShownClocks clocks(local, Standing{}, reading);
    EXPECT_EQ(clocks.instant(), wall_seconds(reading) - 3600);  // 13:30 UTC
    const Location tokyo = named("Tokyo", fit("Fix/Tokyo", kYear));
    const Standing tokyo_zone = places_->classify(tokyo, kYear);
    ASSERT_TRUE(tokyo_zone.stands());
    EXPECT_EQ(text_of(clocks, tokyo, tokyo_zone), "10:30 PM  Fri");
    EXPECT_EQ(text_of(clocks, tokyo, tokyo_zone), text_of(clocks, tokyo, Standing{}));
}

TEST_F(Fixture, ZoneStatusLineOfALocalRecordInStepTakesItsZone) {
    const ScopedTz tz(std::string("EST5EDT,M3.2.0,M11.1.0"));
    const Location local = named("New York", fit("Fix/New_York", kYear));
    const Standing standing = places_->classify(local, kYear);
    ASSERT_TRUE(standing.stands());
    char line[kLineTextSize];
    // Half past midnight on the day daylight saving starts, then an hour after it did.
    ShownClocks(local, standing, ClockReading{kYear, 2, 8, 0, 30, 0}).zone_status_text(line, sizeof line);
    EXPECT_STREQ(line, "Local TimeZone: GMT-5.00 Hrs");
    ShownClocks(local, standing, ClockReading{kYear, 2, 8, 3, 30, 0}).zone_status_text(line, sizeof line);
    EXPECT_STREQ(line, "Local TimeZone: GMT-5.00 Hrs+Daylight Savings");
}

// Lookups start where the last one ended, and the names after the listed ones
// are found through samples of their keys' first bytes: whatever order the
// names come in, each finds its own zone, and names between, before and after
// the keys none, also where many keys share their first bytes.
TEST(NameIndex, NamesInAnyOrderFindTheirZones) {
    std::vector<NamedZone> listed, more;
    std::vector<std::string> names, betweens;
    for (int i = 0; i < 900; ++i) {
        const char* const prefix = i % 2 == 0 ? "Place " : "Saint Jean de la Montagne ";
        const std::string name = prefix + std::to_string(1000 + 3 * i);
        names.push_back(name);
        betweens.push_back(prefix + std::to_string(1000 + 3 * i + 1));
        (i % 3 == 0 ? more : listed).push_back({name, "Zone/" + std::to_string(i % 7)});
    }
    const std::string bytes = name_index_bytes(listed, more);
    const std::unique_ptr<NameIndex> index = NameIndex::over(bytes);
    ASSERT_NE(index, nullptr);
    auto expected = [&](std::size_t i) { return "Zone/" + std::to_string(i % 7); };
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::vector<std::size_t>> orders = {order, {order.rbegin(), order.rend()}};
    // Far jumps both ways, and the same name twice.
    std::vector<std::size_t> jumps;
    for (std::size_t i = 0; i < order.size(); ++i) jumps.push_back((i * 7919) % order.size());
    jumps.push_back(jumps.back());
    orders.push_back(jumps);
    for (const std::vector<std::size_t>& o : orders)
        for (const std::size_t i : o) {
            ASSERT_EQ(index->zone_of(names[i]), expected(i)) << names[i];
            ASSERT_EQ(index->zone_of(betweens[i]), "") << betweens[i];
        }
    for (const char* outside : {"Place 0", "Place 9999", "Saint Jean de la Montagne 0", "Saint Jean de la Montagne 9999", "A", "Z"})
        EXPECT_EQ(index->zone_of(outside), "") << outside;
    EXPECT_EQ(index->zone_of("Place 1000"), expected(0));
}

TEST(NameIndex, FileRoundTripsAndDamagedBytesAreRefused) {
    const std::string bytes = name_index_bytes({{"Zurich", "Europe/Zurich"}, {"Abidjan", "Africa/Abidjan"},
                                                {"Z\xFCrich", "Europe/Zurich"}});
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("chronomap-index-" + std::to_string(::getpid()));
    ASSERT_TRUE(write_name_index(path.string(), {{"Zurich", "Europe/Zurich"}, {"Abidjan", "Africa/Abidjan"}}));
    const std::unique_ptr<NameIndex> index = NameIndex::open(path.string());
    std::filesystem::remove(path);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->size(), 2u);
    EXPECT_EQ(index->zone_of("ZURICH"), "Europe/Zurich");
    EXPECT_EQ(index->zone_of("Z\xFCrich"), "Europe/Zurich");
    EXPECT_EQ(index->zone_of("Abidjan"), "Africa/Abidjan");
    EXPECT_EQ(index->zone_of("Aachen"), "");
    EXPECT_EQ(index->zone_of(""), "");
    EXPECT_EQ(NameIndex::open(path.string()), nullptr);  // gone
    EXPECT_EQ(NameIndex::open_when_asked(path.string()), nullptr);

    // Looked at now, mapped when first asked: as opened, unless the file has
    // changed or gone by then.
    for (const char* then : {"unchanged", "rewritten", "removed"}) {
        ASSERT_TRUE(write_name_index(path.string(), {{"Zurich", "Europe/Zurich"}}));
        const std::unique_ptr<NameIndex> later = NameIndex::open_when_asked(path.string());
        ASSERT_NE(later, nullptr) << then;
        EXPECT_EQ(later->stamp(), NameIndex::open(path.string())->stamp()) << then;
        if (std::string_view(then) == "rewritten") {
            std::filesystem::remove(path);  // a new file in its place
            ASSERT_TRUE(write_name_index(path.string(), {{"Zurich", "Europe/Berlin"}, {"Bern", "Europe/Zurich"}}));
        }
        if (std::string_view(then) == "removed") std::filesystem::remove(path);
        const bool same = std::string_view(then) == "unchanged";
        EXPECT_EQ(later->zone_of("Zurich"), same ? "Europe/Zurich" : "") << then;
        EXPECT_EQ(later->zone_count(), same ? 1u : 0u) << then;
        std::filesystem::remove(path);
    }

    // The gazetteer's names after the table's: a table name keeps its zone.
    const std::string both = name_index_bytes({{"Springfield", "Zone/Table"}},
                                              {{"springfield", "Zone/Other"}, {"Shelbyville", "Zone/More"}});
    const std::unique_ptr<NameIndex> sections = NameIndex::over(both);
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(sections->zone_of("Springfield"), "Zone/Table");
    EXPECT_EQ(sections->zone_of("shelbyville"), "Zone/More");
    EXPECT_EQ(sections->zone_of("Capital City"), "");

    auto damaged = [&](std::size_t at, std::uint32_t value) {
        std::string copy = bytes;
        std::memcpy(copy.data() + at, &value, sizeof value);
        return copy;
    };
    // Header of 24 bytes, two zones of 8, no samples, then entries of 12.
    const std::string refused[] = {
        bytes.substr(0, 12),      // cut in the header
        damaged(0, 0x58585858),   // not an index
        damaged(4, 9),            // a version it does not know
        damaged(8, 0xFFFFFFFF),   // more entries than bytes
        damaged(20, 0xFFFFFFFF),  // more samples than bytes
    };
    for (const std::string& bad : refused) EXPECT_EQ(NameIndex::over(bad), nullptr) << bad.size();
    // Damage past the header reads as names of no zone, never out of bounds.
    const std::string misread[] = {
        bytes.substr(0, bytes.size() - 1),  // a text cut short
        damaged(24, 0xFFFFFF00),            // a zone's text past the end
        damaged(40 + 8, 7),                 // an entry naming no zone
        damaged(40 + 4, 0xFFFFFFFF),        // a key longer than the file
    };
    for (const std::string& bad : misread) {
        const std::unique_ptr<NameIndex> opened = NameIndex::over(bad);
        ASSERT_NE(opened, nullptr);
        for (const char* name : {"Zurich", "Abidjan", "Aachen"})
            EXPECT_TRUE(opened->zone_of(name).empty() || opened->zone_of(name) == "Europe/Zurich" ||
                        opened->zone_of(name) == "Africa/Abidjan");
    }
}

}  // namespace
}  // namespace chronomap::tzdb

namespace chronomap::tzdb {
namespace {

// The shipped index is made with the shipped table: a table made again
// without it would leave places of their own rule that should be in step.
TEST(ShippedNameIndex, NamesEveryPredefinedPlace) {
    std::ifstream in(CHRONOMAP_SOURCE_DATA "/predef.dat", std::ios::binary);
    const std::string table{std::istreambuf_iterator<char>(in), {}};
    const std::unique_ptr<NameIndex> index = NameIndex::open(CHRONOMAP_SOURCE_DATA "/place-zones.idx");
    ASSERT_NE(index, nullptr);
    ASSERT_GE(table.size(), sizeof(Location));
    for (std::size_t at = 0; at + sizeof(Location) <= table.size(); at += sizeof(Location)) {
        Location record;
        std::memcpy(&record, table.data() + at, sizeof record);
        const std::string_view name(record.name, name_length(record));
        EXPECT_FALSE(index->zone_of(name).empty()) << name << ": make data/place-zones.idx again (README)";
    }
}

}  // namespace
}  // namespace chronomap::tzdb
