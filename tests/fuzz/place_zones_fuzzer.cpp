// The two files behind places that stand for a zone, from arbitrary bytes:
// the name index (refused, or every lookup in bounds and what it finds
// is what was asked for) and the kept fits after a valid header (refused, or
// zones whose offsets can be asked at any instant, kept offsets and standings
// that stay in bounds, and what a run saves reads back to the same standing).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tests/tzdb/tzif_builder.h"
#include "tzdb/fit.h"
#include "tzdb/name_index.h"
#include "tzdb/place_zone.h"
#include "tzdb/zone_time.h"

namespace {

using namespace chronomap;
using namespace chronomap::fuzzing;
using namespace chronomap::tzdb;

constexpr int kYear = 2026;

void check_index(std::string_view bytes) {
    const std::unique_ptr<NameIndex> index = NameIndex::over(bytes);
    if (!index) return;
    // Damaged texts read as none and keys out of order make lookups miss,
    // but whatever is found is what was asked for.
    for (std::size_t z = 0; z < index->zone_count(); ++z) {
        const std::size_t found = index->zone_number(index->zone_name(z));
        FUZZ_CHECK(found == NameIndex::kNoZone || index->zone_name(found) == index->zone_name(z));
    }
    for (const char* name : {"London", "a", "", "\xFF\xFF"}) {
        const std::size_t z = index->zone_number_of(name);
        FUZZ_CHECK(z == NameIndex::kNoZone || z < index->zone_count());
    }
}

void put_text(std::string& out, std::string_view text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(text);
}

// A run over the kept file, which it saves again. A standing's zone lives in
// its PlaceZones' index or kept file: the name is copied out.
std::string zone_kept(const std::string& folder, const NameIndex& index, const Location& record,
                      const std::string& kept) {
    ZoneCache zones(folder);
    PlaceZones places(zones, &index);
    places.keep_in(kept, kYear);
    std::string zone(places.classify(record, kYear).zone);
    places.save();
    return zone;
}

// The kept file's entries start on multiples of 8 of the file, and the seeds
// were written after a header of such a length: the folder's name is padded
// (with "/." and a "/", naming the same folder) to give one.
std::string aligned_folder(std::string folder) {
    const auto header = [&folder] { return 20 + folder.size() + zoneinfo_stamp(folder).size(); };
    if (header() % 2 != 0) folder += '/';
    while (header() % 8 != 0) folder += "/.";
    return folder;
}

void check_kept(std::string_view body) {
    static const std::string folder = [] {
        const std::string made = scratch_file("zoneinfo");
        std::filesystem::create_directories(made + "/Area");
        write_file(made + "/Area/City", testing::tzif("GMT0BST,M3.5.0/1,M10.5.0"));
        write_file(made + "/tzdata.zi", "# version fuzz\n");
        return aligned_folder(made);
    }();
    static const std::string index_bytes = name_index_bytes({{"City", "Area/City"}});
    const std::unique_ptr<NameIndex> index = NameIndex::over(index_bytes);
    static const Location record = [] {
        const TzifResult zone = parse_tzif(testing::tzif("GMT0BST,M3.5.0/1,M10.5.0"));
        Location r = fit_record(*zone.data, kYear).record;
        std::strcpy(r.name, "City");
        return r;
    }();

    std::string kept_bytes("CZKF\x06\0\0\0", 8);
    put_text(kept_bytes, folder);
    put_text(kept_bytes, zoneinfo_stamp(folder));
    const std::int32_t year = kYear;
    kept_bytes.append(reinterpret_cast<const char*>(&year), sizeof year);
    // The sum is made right, so damage past it is read rather than refused.
    std::string summed(body);
    if (summed.size() >= 12) {
        std::uint32_t size = 0;
        std::memcpy(&size, summed.data() + 8, sizeof size);
        size = static_cast<std::uint32_t>(std::min<std::size_t>(size, summed.size() - 12));
        std::memcpy(summed.data() + 8, &size, sizeof size);
        const std::uint64_t sum = kept_file_sum(std::string_view(summed).substr(12, size));
        std::memcpy(summed.data(), &sum, sizeof sum);
    }
    kept_bytes.append(summed);
    const std::string kept = scratch_file("fits");
    write_file(kept, kept_bytes);

    ZoneCache zones(folder);
    PlaceZones places(zones, index.get());
    places.keep_in(kept, kYear);
    static const TzData city = *parse_tzif(testing::tzif("GMT0BST,M3.5.0/1,M10.5.0")).data;
    (void)places.computer_fit(city, kYear);
    // The seeds keep one made from a zone file of this stamp.
    constexpr std::string_view kStamp = "/etc/localtime 2049 131 2298 1767225600 0 1767225600 5";
    if (const std::optional<DefaultLocal> made = places.made_from(kStamp, kYear)) {
        FUZZ_CHECK(made->from == LocalFrom::ZoneData);
        FUZZ_CHECK(made->unreadable.empty());
    }
    places.keep_made("/etc/localtime 1 2 3", kYear, DefaultLocal{record, LocalFrom::ZoneData, "fitted", {}});
    const Standing standing = places.classify(record, kYear);
    if (standing.stands())
        for (std::int64_t t = year_start_utc(kYear - 1); t < year_start_utc(kYear + 2); t += 86400 * 7)
            (void)zone_offset_at(standing.times, t);
    // Offsets kept with the instants they hold between, and those worked out anew.
    if (const std::optional<PlaceZones::Match> match = places.match(record, kYear)) {
        FUZZ_CHECK(match->number < index->zone_count());
        for (std::int64_t t = year_start_utc(kYear); t < year_start_utc(kYear + 1); t += 86400 * 5)
            (void)places.offset_at(*match, kYear, t);
    }
    places.save();
    // What this program writes reads back to itself, whatever it was made from.
    const std::string again = zone_kept(folder, *index, record, kept);
    FUZZ_CHECK(zone_kept(folder, *index, record, kept) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = as_text(data, size);
    check_index(bytes);
    check_kept(bytes);
    return 0;
}
