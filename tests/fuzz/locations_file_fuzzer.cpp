// chronomp.dat from arbitrary bytes. Loading reads no record past its 76
// bytes, takes every whole record as it stands, and saving what was loaded
// twice over gives the same bytes both times. Every loaded record is then
// drawn as the window would: clock texts, the status line, type-ahead.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/files.h"
#include "tests/fuzz/fuzz_support.h"
#include "list/location_list.h"
#include "text/ascii.h"
#include "zone/alloc.h"
#include "zone/clock_text.h"

namespace {

using namespace chronomap;
using namespace chronomap::fuzzing;

std::string bytes_of(const void* p, std::size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// The list order, kept apart from the list's own code on purpose.
bool name_before(const Location& a, const Location& b) {
    for (int i = 0; i < kNameSize; ++i) {
        const auto ca = text::fold_upper(static_cast<unsigned char>(a.name[i]));
        const auto cb = text::fold_upper(static_cast<unsigned char>(b.name[i]));
        if (ca != cb) return ca < cb;
        if (ca == 0) return false;
    }
    return false;
}

// What saving the loaded file must write: the settings bytes the file has,
// its places in list order (equal names in file order), one Local record.
std::string expected_save(std::string_view file) {
    Settings settings{};
    std::memcpy(&settings, file.data(), std::min(file.size(), sizeof settings));
    const std::size_t count = file.size() < 4 ? 0 : (file.size() - 4) / sizeof(Location);
    std::vector<Location> places;
    Location local = make_default_local();
    for (std::size_t k = 0; k < count; ++k) {
        Location r;
        std::memcpy(&r, file.data() + 4 + k * sizeof r, sizeof r);
        if (r.is_local != 0) {
            local = r;
        } else {
            places.push_back(r);
        }
    }
    std::stable_sort(places.begin(), places.end(), name_before);
    std::string out = bytes_of(&settings, sizeof settings);
    for (const Location& r : places) out += bytes_of(&r, sizeof r);
    return out + bytes_of(&local, sizeof local);
}

struct Loaded {
    LocationList list;
    Settings settings;
    RecordPtr local;
};

// Texts the window draws must fit the buffers sized for them, whatever the
// record holds; a wider buffer shows what would have been cut.
void draw_everything(const LocationList& list, const Location& local, std::string_view typed) {
    static const ClockReading clocks[] = {
        {1995, 6, 10, 14, 30, 20}, {2037, 11, 31, 23, 59, 59}, {1970, 0, 1, 0, 0, 0}};
    for (const ClockReading& clock : clocks) {
        char wide[256];
        for (std::int16_t use_24_hour : {0, 1}) {
            for (int i = 0; i < list.count(); ++i) {
                clock_text(*list.at(i), local, use_24_hour, clock, wide, sizeof wide);
                FUZZ_CHECK(std::strlen(wide) < kClockTextSize);
            }
            local_clock_text(local, use_24_hour, clock, wide, sizeof wide);
            FUZZ_CHECK(std::strlen(wide) < kClockTextSize);
            char status[kStatusTextSize];
            zone_status_text(local, clock, status, sizeof status);
            FUZZ_CHECK(std::memchr(status, 0, sizeof status) != nullptr);
            // Only offsets the dialog accepts are promised a whole line.
            if (local.gmt_offset >= -12.0f && local.gmt_offset <= 14.0f) {
                zone_status_text(local, clock, wide, sizeof wide);
                FUZZ_CHECK(std::strlen(wide) < kStatusTextSize);
            }
        }
    }

    const std::string text(typed.substr(0, std::min<std::size_t>(typed.size(), 64)));
    for (int selected = -1; selected < list.count(); ++selected) {
        const int found = type_ahead_search(list, selected, text.c_str());
        FUZZ_CHECK(found >= -1 && found < list.count());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file = as_text(data, size);
    const std::string in = scratch_file("chronomp.dat");
    const std::string first = scratch_file("first.dat");
    const std::string second = scratch_file("second.dat");
    write_file(in, file);

    Loaded loaded;
    FUZZ_CHECK(load_locations(loaded.list, loaded.settings, loaded.local, make_default_local(),
                              in.c_str()).status ==
               LoadStatus::read_whole);
    FUZZ_CHECK(loaded.local != nullptr && loaded.local->is_local != 0);
    FUZZ_CHECK(save_locations(loaded.list, loaded.settings, loaded.local.get(), first.c_str()).ok());
    const std::string saved = read_file(first);
    FUZZ_CHECK(saved == expected_save(file));

    // Equal names are ordered by the first save; from then on nothing moves.
    Loaded again;
    FUZZ_CHECK(load_locations(again.list, again.settings, again.local, make_default_local(),
                              first.c_str()).status ==
               LoadStatus::read_whole);
    FUZZ_CHECK(save_locations(again.list, again.settings, again.local.get(), second.c_str()).ok());
    FUZZ_CHECK(read_file(second) == saved);

    draw_everything(loaded.list, *loaded.local, file.substr(std::min<std::size_t>(size, 4)));
    return 0;
}
