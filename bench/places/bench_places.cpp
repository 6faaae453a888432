// The Location dialog's list must keep up with typing over the whole gazetteer
// (at most 16 ms a key), and reading the gazetteer is what its first opening waits on.
#include <benchmark/benchmark.h>

#include <string>

#include "places/gazetteer.h"

namespace {

using chronomap::places::Gazetteer;

const Gazetteer& shipped() {
    static const auto g = Gazetteer::open(CHRONOMAP_SHIPPED_GAZETTEER);
    return *g;
}

void BM_OpenGazetteer(benchmark::State& state) {
    for (auto _ : state) {
        auto g = Gazetteer::open(CHRONOMAP_SHIPPED_GAZETTEER);
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(BM_OpenGazetteer)->Unit(benchmark::kMillisecond);

// Each key of a word as typed: the first keys match the most names.
void BM_FindEachKey(benchmark::State& state, std::string word) {
    const Gazetteer& g = shipped();
    for (auto _ : state) {
        for (std::size_t n = 1; n <= word.size(); ++n) {
            benchmark::DoNotOptimize(g.find(std::string_view(word).substr(0, n), 12));
        }
    }
    // Shown as the time of one key.
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(word.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_FindEachKey, san_francisco, std::string("san francisco"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindEachKey, a, std::string("a"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindEachKey, geneva, std::string("geneva"))->Unit(benchmark::kMillisecond);

}  // namespace
