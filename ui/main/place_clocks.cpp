#include "ui/main/place_clocks.h"

#include <utility>

namespace chronomap {

namespace {

const tzdb::Standing kOwnRule{};

}  // namespace

PlaceClocks::PlaceClocks()
    : index_(tzdb::NameIndex::open(tzdb::default_name_index_path())),
      zones_(tzdb::system_zoneinfo_folder()),
      places_(zones_, index_.get()),
      keep_(index_ != nullptr) {}

PlaceClocks::PlaceClocks(std::string zoneinfo, std::unique_ptr<tzdb::NameIndex> index)
    : index_(std::move(index)), zones_(std::move(zoneinfo)), places_(zones_, index_.get()) {}

bool PlaceClocks::start(int year) {
    const bool first = !started_;
    started_ = true;
    stamp_ = tzdb::zoneinfo_stamp(zones_.folder());
    forget_all(year);
    return first;
}

PlaceClocks::~PlaceClocks() { places_.save(); }

bool PlaceClocks::check(int year) {
    if (!started_) return false;
    // What was fitted since is kept for the next session.
    places_.save();
    const std::string stamp = tzdb::zoneinfo_stamp(zones_.folder());
    if (year == year_ && stamp == stamp_) return false;
    if (stamp != stamp_) places_.forget();
    stamp_ = stamp;
    forget_all(year);
    return true;
}

void PlaceClocks::forget_all(int year) {
    places_.save();
    year_ = year;
    known_.clear();
    if (keep_) places_.keep_in(tzdb::default_kept_fits_path(), year);
}

const tzdb::Standing& PlaceClocks::standing_of(const Location& record) const {
    if (!started_ || index_ == nullptr) return kOwnRule;
    auto [it, added] = known_.try_emplace(&record);
    Known& known = it->second;
    if (added || std::memcmp(&known.bytes, &record, sizeof record) != 0) {
        std::memcpy(&known.bytes, &record, sizeof record);
        known.standing = places_.classify(record, year_);
    }
    return known.standing;
}

}  // namespace chronomap
