// The sorted list of the user's places. Plain C++; owns every record it holds.
#pragma once

#include <vector>

#include "store/location_sink.h"
#include "zone/location.h"

namespace chronomap {

// List order: names up to their NUL (never past 42 bytes), a..z folded to
// A..Z, unsigned bytes, a prefix is smaller. -1, 0 or 1.
int compare_names(const Location& a, const Location& b);

class LocationList : public LocationSink {
public:
    LocationList() = default;
    LocationList(const LocationList&) = delete;
    LocationList& operator=(const LocationList&) = delete;
    ~LocationList() override;  // releases every record

    // After any items that compare equal. Returns the index it now has.
    int add(Location* record) override;
    void add_all(std::vector<Location*>& records) override;
    // Releases item i's record; returns the number of items left (-1 if i is
    // not an item). The selection is cleared when it was item i.
    int remove(int index);
    void clear();
    int count() const override;
    const Location* at(int index) const override;
    Location* record(int index);  // nullptr when out of range

    int selection() const;   // -1 for none
    void select(int index);  // out of range: no selection

    // First item whose name equals the record's under the list order, or -1.
    int find(const Location& record) const;
    // Moves item index to its sorted place after its name changed (after
    // equal names); keeps the selection on it; returns its new index.
    int resort(int index);

private:
    std::vector<Location*> items_;
    int selection_ = -1;
};

// The index to select for typed text (at most its first 39 bytes are read),
// or -1 to keep the selection.
int type_ahead_search(const LocationList& list, const char* text);

}  // namespace chronomap
