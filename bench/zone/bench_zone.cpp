// Cost of a clock text against the cost of reading the computer clock.
#include <benchmark/benchmark.h>

#include "zone/clock.h"
#include "zone/clock_testing.h"
#include "zone/clock_text.h"
#include "zone/location.h"

namespace {

using namespace chronomap;

// Both records observe daylight saving, so a text works out four rule days
// on its one reading of the clock.
Location london() {
    Location r = make_blank();
    r.gmt_offset = 0.0f;
    r.observes_dst = 1;
    r.dst_method = kMethodUK;
    apply_preset(kMethodUK, r.dst_start, r.dst_end);
    return r;
}

template <class Reading>
void clock_text_loop(benchmark::State& state, Reading reading) {
    const Location local = make_default_local();
    const Location place = london();
    char buffer[kClockTextSize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock_text(place, local, 0, reading(), buffer, sizeof buffer));
        benchmark::ClobberMemory();
    }
}

// Argument: the year of the fixed clock reading (10 July, 14:30:20).
void BM_ClockTextFixedClock(benchmark::State& state) {
    const ClockReading fixed{static_cast<int>(state.range(0)), 6, 10, 14, 30, 20};
    clock_text_loop(state, [&fixed] { return fixed; });
}
BENCHMARK(BM_ClockTextFixedClock)->Arg(1995)->Arg(1971)->Arg(2037);

void BM_ClockTextRealClock(benchmark::State& state) {
    set_clock_source(nullptr);
    clock_text_loop(state, read_clock);
}
BENCHMARK(BM_ClockTextRealClock);

void BM_ReadClockSystem(benchmark::State& state) {
    set_clock_source(nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(read_clock());
}
BENCHMARK(BM_ReadClockSystem);

}  // namespace
