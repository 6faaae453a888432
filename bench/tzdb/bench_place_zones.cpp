// Working out which of the table's 862 places stand for a zone: once a
// session without kept fits (off the path to the first frame), and from the
// kept file as each chronomap-list run does it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/files.h"
#include "tzdb/name_index.h"
#include "tzdb/place_zone.h"
#include "tzdb/zone_time.h"

namespace {

using namespace chronomap;
using namespace chronomap::tzdb;

constexpr int kYear = 2026;

struct Table {
    PredefinedTable records;
    std::unique_ptr<NameIndex> index;
};

const Table& table() {
    static const Table loaded = [] {
        Table t;
        (void)load_predefined(t.records, CHRONOMAP_SOURCE_DATA "/predef.dat");
        t.index = NameIndex::open(CHRONOMAP_SOURCE_DATA "/place-zones.idx");
        return t;
    }();
    return loaded;
}

int classify_all(PlaceZones& places) {
    int standing = 0;
    for (int i = 0; i < table().records.count(); ++i)
        standing += places.classify(table().records.records()[i], kYear).stands() ? 1 : 0;
    return standing;
}

void BM_ClassifyTableCold(benchmark::State& state) {
    if (!table().index) return state.SkipWithError("no place-zones.idx");
    for (auto _ : state) {
        ZoneCache zones(system_zoneinfo_folder());
        PlaceZones places(zones, table().index.get());
        benchmark::DoNotOptimize(classify_all(places));
    }
}
BENCHMARK(BM_ClassifyTableCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClassifyTableFromKeptFits(benchmark::State& state) {
    if (!table().index) return state.SkipWithError("no place-zones.idx");
    const std::string kept = (std::filesystem::temp_directory_path() /
                              ("chronomap-bench-fits-" + std::to_string(::getpid())))
                                 .string();
    {
        ZoneCache zones(system_zoneinfo_folder());
        PlaceZones places(zones, table().index.get());
        places.keep_in(kept, kYear);
        (void)classify_all(places);
        places.save();
    }
    for (auto _ : state) {
        ZoneCache zones(system_zoneinfo_folder());
        PlaceZones places(zones, table().index.get());
        places.keep_in(kept, kYear);
        benchmark::DoNotOptimize(classify_all(places));
    }
    std::filesystem::remove(kept);
}
BENCHMARK(BM_ClassifyTableFromKeptFits)->Unit(benchmark::kMicrosecond);

}  // namespace
