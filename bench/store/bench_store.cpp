// Loading and saving chronomp.dat, and the type-ahead search, at 10,000 and
// 100,000 places with names in random order.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/files.h"
#include "list/location_list.h"
#include "zone/alloc.h"

namespace chronomap {
namespace {

// A folder of files made once per size, removed at exit.
class Files {
public:
    Files() {
        char folder[] = "/tmp/chronomap-bench-XXXXXX";
        if (::mkdtemp(folder) != nullptr) dir_ = folder;
    }
    ~Files() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // A locations file of n places in random order, Local record last.
    const std::string& locations(int n) {
        auto it = paths_.find(n);
        if (it != paths_.end()) return it->second;
        const std::string path = dir_ + "/chronomp-" + std::to_string(n) + ".dat";
        std::ofstream out(path, std::ios::binary);
        const Settings settings{};
        out.write(reinterpret_cast<const char*>(&settings), sizeof settings);
        std::mt19937 random(static_cast<unsigned>(n));
        for (int i = 0; i < n; ++i) {
            Location r = make_blank();
            const int length = 6 + static_cast<int>(random() % 15);
            for (int k = 0; k < length; ++k) {
                const char base = (random() % 2) != 0 ? 'a' : 'A';
                r.name[k] = static_cast<char>(base + random() % 26);
            }
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
        const Location local = make_default_local();
        out.write(reinterpret_cast<const char*>(&local), sizeof local);
        return paths_.emplace(n, path).first->second;
    }
    std::string scratch() const { return dir_ + "/chronomp.dat"; }

private:
    std::string dir_;
    std::map<int, std::string> paths_;
};

Files& files() {
    static Files f;
    return f;
}

struct Loaded {
    LocationList list;
    Settings settings;
    RecordPtr local;
};

// The program loads once, into a fresh heap. Without this every load after the
// first would also pay for sorting out the last one's 100,000 freed records.
void release_heap() { malloc_trim(0); }

void BM_Load(benchmark::State& state) {
    const std::string& path = files().locations(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Loaded l;
        if (!load_locations(l.list, l.settings, l.local, make_default_local(), path.c_str()).ok())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(l.list.count());
        state.PauseTiming();  // releasing the list is not loading
        l.list.clear();
        release_heap();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Load)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    Loaded l;
    if (!load_locations(l.list, l.settings, l.local, make_default_local(),
                        files().locations(static_cast<int>(state.range(0))).c_str())
             .ok())
        state.SkipWithError("load failed");
    const std::string out = files().scratch();
    for (auto _ : state) {
        if (!save_locations(l.list, l.settings, l.local.get(), out.c_str()).ok())
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The longest search: no name begins with the text, so every item is tried.
void BM_TypeAheadNoMatch(benchmark::State& state) {
    Loaded l;
    if (!load_locations(l.list, l.settings, l.local, make_default_local(),
                        files().locations(static_cast<int>(state.range(0))).c_str())
             .ok())
        state.SkipWithError("load failed");
    const int selected = l.list.count() / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(type_ahead_search(l.list, selected, "Zzzzzzzzzzzzzzzzzzzz"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TypeAheadNoMatch)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Loading must grow as n log n: 100,000 places at most 15 times 10,000. Both
// are loaded in turn and the median of each is compared, so a passing burst of
// other work on the machine falls on both or on neither.
void BM_LoadScaling(benchmark::State& state) {
    const std::string& small = files().locations(10000);
    const std::string& large = files().locations(100000);
    bool all_loaded = true;
    const auto time_load = [&all_loaded](const std::string& path) {
        double seconds = 0;
        {
            Loaded l;
            const auto start = std::chrono::steady_clock::now();
            const LoadResult loaded = load_locations(l.list, l.settings, l.local, make_default_local(), path.c_str());
            const auto end = std::chrono::steady_clock::now();
            all_loaded = all_loaded && loaded.ok();
            seconds = std::chrono::duration<double>(end - start).count();
        }
        release_heap();
        return seconds;
    };
    std::vector<double> t_small, t_large;
    for (auto _ : state) {
        t_small.push_back(time_load(small));
        t_large.push_back(time_load(large));
    }
    if (!all_loaded) {
        state.SkipWithError("load failed");
        return;
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double m_small = median(t_small), m_large = median(t_large);
    const double ratio = m_large / m_small;
    state.counters["load_10k_ms"] = m_small * 1e3;
    state.counters["load_100k_ms"] = m_large * 1e3;
    state.counters["ratio_100k_to_10k"] = ratio;
    if (ratio > 15)
        state.SkipWithError(
            ("loading grows faster than n log n: ratio " + std::to_string(ratio)).c_str());
}
BENCHMARK(BM_LoadScaling)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
}  // namespace chronomap
