// chronomap-wrong-hours: how many hours of a year each predefined place is
// shown off its zone's time, with the record arithmetic alone and with places
// that stand for a zone at its exact time. The computer is on UTC.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/files.h"
#include "tzdb/name_index.h"
#include "tzdb/place_zone.h"
#include "tzdb/zone_time.h"
#include "zone/wall_time.h"

namespace {

using namespace chronomap;

void usage() {
    std::fprintf(stderr,
                 "usage: chronomap-wrong-hours PREDEF_DAT INDEX [--zoneinfo DIR] [--year Y]...\n"
                 "  counts, over every hour of each year, the hours the table's places are\n"
                 "  shown off their zones' time, before and with exact zone time\n");
}

}  // namespace

// Returns 2 for a bad command line, 1 when the table or the index cannot be read, and 0 after a
// report for each year. Each hour of a place is computed up to three ways: the zone's own time as
// the truth, the record arithmetic, and what the clocks show.
int main(int argc, char** argv) {
    if (argc < 3) return usage(), 2;
    const std::string predef = argv[1], index_path = argv[2];
    std::string zoneinfo = tzdb::system_zoneinfo_folder();
    std::vector<int> years;
    // An option given last with no value after it falls through to the usage text. A repeated
    // --year adds a year, while a repeated --zoneinfo replaces the folder.
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--zoneinfo" && i + 1 < argc) zoneinfo = argv[++i];
        else if (argument == "--year" && i + 1 < argc) years.push_back(std::atoi(argv[++i]));
        else return usage(), 2;
    }
    if (years.empty()) years.push_back(2026);

    PredefinedTable table;
    // An empty table is refused here too, so the averages below never divide by zero.
    if (!load_predefined(table, predef.c_str()).ok() || table.count() == 0) {
        std::fprintf(stderr, "chronomap-wrong-hours: cannot read %s\n", predef.c_str());
        return 1;
    }
    const std::unique_ptr<tzdb::NameIndex> index = tzdb::NameIndex::open(index_path);
    if (!index) {
        std::fprintf(stderr, "chronomap-wrong-hours: cannot read %s\n", index_path.c_str());
        return 1;
    }
    tzdb::ZoneCache zones(zoneinfo);
    tzdb::ZoneCache full(zoneinfo);  // the reference, never a kept window
    // Stands in for the computer's own record in place_time.
    Location utc = make_blank();
    utc.is_local = 1;

    for (const int year : years) {
        tzdb::PlaceZones places(zones, index.get());
        long before = 0, after = 0;
        int in_step = 0, unknown = 0;
        // Ordered from the largest count down, so the report can start with the worst places.
        // Places with equal counts share one entry.
        std::map<long, std::vector<std::string>, std::greater<>> worst;
        for (int i = 0; i < table.count(); ++i) {
            const Location& record = table.records()[i];
            const std::string_view zone_name =
                index->zone_of(std::string_view(record.name, name_length(record)));
            // A place without a zone name, or whose zone is not found, has no truth to compare
            // with. It is skipped, yet it still counts in the divisor of the averages.
            const tzdb::TzData* reference = zone_name.empty() ? nullptr : full.find(zone_name);
            if (reference == nullptr) {
                ++unknown;
                continue;
            }
            const tzdb::Standing standing = places.classify(record, year);
            in_step += standing.stands() ? 1 : 0;
            long wrong_before = 0, wrong_after = 0;
            // The end is excluded, so a common year gives 8760 samples and a leap year 8784.
            const std::int64_t end = tzdb::year_start_utc(year + 1);
            for (std::int64_t t = tzdb::year_start_utc(year); t < end; t += 3600) {
                const ClockReading reading = clock_reading_at(t * 1000);
                const WallSeconds truth = tzdb::zone_wall_time(*reference, t);
                const WallSeconds arithmetic = place_time(record, utc, reading).place;
                // What the clocks show at a computer on UTC, whose instant is its reading.
                const WallSeconds shown =
                    standing.stands() ? tzdb::zone_wall_time(standing.times, t) : arithmetic;
                // Minutes are what the clock shows.
                wrong_before += arithmetic / 60 != truth / 60 ? 1 : 0;
                // Whole minutes are compared: 3600 and 3659 seconds both give minute 60 and match,
                // while 3599 gives 59 and counts as wrong. For a place that does not stand for its
                // zone, shown equals arithmetic, so both counts rise together.
                wrong_after += shown / 60 != truth / 60 ? 1 : 0;
            }
            before += wrong_before;
            after += wrong_after;
            if (wrong_before > 0)
                worst[wrong_before].push_back(std::string(record.name, name_length(record)) + " (" +
                                              std::string(zone_name) + ")");
        }
        std::printf("%d: %d places, %d in step with their zone, %d without a known zone\n", year,
                    table.count(), in_step, unknown);
        std::printf("  wrong hours with the record arithmetic: %ld (%.2f a place)\n", before,
                    static_cast<double>(before) / table.count());
        std::printf("  wrong hours with exact zone time:       %ld (%.2f a place)\n", after,
                    static_cast<double>(after) / table.count());
        // The counter runs across all the groups, so at most twelve names are printed, even when
        // one group alone holds more.
        int shown = 0;
        for (const auto& [hours, names] : worst)
            for (const std::string& name : names)
                if (shown++ < 12) std::printf("    %5ld  %s\n", hours, name.c_str());
    }
    return 0;
}
