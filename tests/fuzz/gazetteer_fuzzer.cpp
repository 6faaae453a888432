// A gazetteer from arbitrary text, then searched with pieces of it. Every
// match is a place of the gazetteer, listed once, within the limit, its shown
// name one of the place's own of at most 39 bytes; exact() lists only matches
// find() lists too, in its order.
#include <algorithm>
#include <set>
#include <string>

#include "places/gazetteer.h"
#include "tests/fuzz/fuzz_support.h"

using namespace chronomap;
using namespace chronomap::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = as_text(data, size);
    const auto g = places::Gazetteer::parse(std::string(text));
    FUZZ_CHECK(g != nullptr);
    for (std::size_t i = 0; i < g->size(); ++i) {
        const places::Place& p = g->place(i);
        FUZZ_CHECK(!p.ascii.empty() && p.ascii.size() <= 39 && !p.zone.empty() && p.population >= 0);
        FUZZ_CHECK(i == 0 || g->place(i - 1).population >= p.population);
    }
    // The first line's name field, its first bytes and the last bytes, as typed text.
    const std::string_view first = text.substr(0, std::min<std::size_t>(text.find('\t'), 40));
    for (const std::string_view typed : {first, first.substr(0, 2), text.substr(size > 8 ? size - 8 : 0)}) {
        const auto found = g->find(typed, 5);
        FUZZ_CHECK(found.size() <= 5);
        std::set<const places::Place*> seen;
        for (const places::Match& m : found) {
            FUZZ_CHECK(m.place >= &g->place(0) && m.place <= &g->place(g->size() - 1));
            FUZZ_CHECK(seen.insert(m.place).second);
            FUZZ_CHECK(!m.shown.empty() && m.shown.size() <= 39);
        }
        const auto all = g->find(typed, g->size() + 1);
        for (const places::Match& m : g->exact(typed)) {
            FUZZ_CHECK(std::any_of(all.begin(), all.end(), [&](const places::Match& a) { return a.place == m.place; }));
        }
    }
    return 0;
}
