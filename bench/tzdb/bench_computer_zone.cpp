// The default Local record is made at every start: at most 2 ms, whichever
// way the computer names its zone, the slowest way (the zone data fitted,
// refused, and the C library's offsets scanned and fitted) included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tzdb/computer_zone.h"
#include "zone/clock.h"

namespace {

using namespace chronomap;
using namespace chronomap::tzdb;

constexpr double kGoalMs = 2.0;

// nullopt: TZ unset, so /etc/localtime is read.
void BM_DefaultLocalRecord(benchmark::State& state, std::optional<std::string> tz) {
    const char* saved = std::getenv("TZ");
    const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
    auto set_tz = [](const std::optional<std::string>& value) {
        if (value) setenv("TZ", value->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    };
    set_tz(tz);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const DefaultLocal made = make_computer_local(ZoneSources::from_environment(), read_clock());
        benchmark::DoNotOptimize(made.record);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                         .count());
    }
    set_tz(old);
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["max_ms"] = ms.back();
    if (median > kGoalMs)
        state.SkipWithError(("the default Local record takes " + std::to_string(median) +
                             " ms, more than 2 ms")
                                .c_str());
}
BENCHMARK_CAPTURE(BM_DefaultLocalRecord, Europe_Berlin, std::string("Europe/Berlin"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DefaultLocalRecord, Asia_Kolkata, std::string("Asia/Kolkata"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DefaultLocalRecord, TZ_rule, std::string("EST5EDT,M3.2.0,M11.1.0"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DefaultLocalRecord, etc_localtime, std::nullopt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DefaultLocalRecord, Lord_Howe_falls_back, std::string("Australia/Lord_Howe"))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
