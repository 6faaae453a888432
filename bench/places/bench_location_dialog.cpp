// The Location dialog with the shipped tables: how long it takes to open, and
// one key's list of places once the gazetteer is read.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QApplication>
#include <QLineEdit>

#include "places/gazetteer.h"
#include "store/files.h"
#include "ui/dialogs/location_dialog.h"
#include "ui/dialogs/place_popup.h"

namespace {

using namespace chronomap;

const PredefinedTable& predefined() {
    static const PredefinedTable table = [] {
        PredefinedTable t;
        (void)load_predefined(t, CHRONOMAP_SHIPPED_PREDEF);
        return t;
    }();
    return table;
}

LocationDialogRequest request() {
    Location blank{};
    return {blank, predefined().records(), static_cast<std::int16_t>(predefined().count()), true};
}

void BM_OpenLocationDialog(benchmark::State& state) {
    for (auto _ : state) {
        LocationDialog d(nullptr, request());
        d.show();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_OpenLocationDialog)->Unit(benchmark::kMillisecond);

// Each key of "san francisco" as typed, the list filled as the user sees it.
void BM_KeyInLocationDialog(benchmark::State& state) {
    LocationDialog d(nullptr, request());
    d.show();
    (void)places::installed_gazetteer();  // the first key's read is BM_OpenGazetteer's
    const QString word = QStringLiteral("san francisco");
    for (auto _ : state) {
        for (int n = 1; n <= word.size(); ++n) d.place_popup()->show_for(word.left(n));
    }
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(word.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyInLocationDialog)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CHRONOMAP_GAZETTEER", CHRONOMAP_SHIPPED_GAZETTEER, 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
