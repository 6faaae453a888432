// Which of the window's records stand for a real zone, worked out once the
// window is up and again whenever a record changes, the year turns or the
// system's zone data is replaced; and the clocks of one reading from it.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "tzdb/name_index.h"
#include "tzdb/place_zone.h"
#include "tzdb/zone_time.h"
#include "zone/clock.h"
#include "zone/location.h"

namespace chronomap {

class PlaceClocks {
public:
    // The system's zoneinfo, the installed index and the user's kept fits.
    PlaceClocks();
    // Tests: a zoneinfo folder and an index of their own, nothing kept.
    PlaceClocks(std::string zoneinfo, std::unique_ptr<tzdb::NameIndex> index);
    ~PlaceClocks();
    PlaceClocks(const PlaceClocks&) = delete;
    PlaceClocks& operator=(const PlaceClocks&) = delete;

    // Until this is called every record keeps its own rule, so the first
    // frame waits for no zone file. Returns whether the standings may have
    // changed since the last call (the year turned or the zone data changed).
    bool start(int year);
    // At each minute: true when the year turned or the zone data on disk is
    // another, and everything was worked out anew; a stat, no fitting, else.
    bool check(int year);
    // Keeps what was fitted since for the next session (or chronomap-list).
    void save() { places_.save(); }

    // What the record stands for now; a record first seen, or whose bytes
    // changed since (edited in a dialog), is worked out here.
    [[nodiscard]] const tzdb::Standing& standing_of(const Location& record) const;

    // Every place at one reading of the computer clock.
    [[nodiscard]] tzdb::ShownClocks at(const Location& local, const ClockReading& reading) const {
        return tzdb::ShownClocks(local, standing_of(local), reading);
    }

    // The line the row's tooltip ends with.
    [[nodiscard]] std::string standing_text(const Location& record) const {
        return tzdb::standing_text(standing_of(record));
    }

private:
    struct Known {
        Location bytes;
        tzdb::Standing standing;
    };
    void forget_all(int year);

    std::unique_ptr<tzdb::NameIndex> index_;
    mutable tzdb::ZoneCache zones_;
    mutable tzdb::PlaceZones places_;
    bool keep_ = false;
    bool started_ = false;
    int year_ = 0;
    std::string stamp_;
    mutable std::unordered_map<const Location*, Known> known_;
};

}  // namespace chronomap
