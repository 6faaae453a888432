// The sorted list of the user's places. Plain C++; owns every record it holds.
#pragma once

#include <vector>

#include "store/location_sink.h"
#include "zone/location.h"

namespace chronomap {

// List order: names up to their NUL (never past 42 bytes), a..z folded to
// A..Z, unsigned bytes, a prefix is smaller. -1, 0 or 1.
int compare_names(const Location& a, const Location& b);

// Every record held is an allocate_record() allocation, released with
// free_record() exactly once: by remove, clear or the destructor.
//
// The selection is an item index or -1. Operations that move items keep it on
// the same record (what a view mirroring it expects); only select, remove of
// the selected item and clear change which record is selected.
class LocationList : public LocationSink {
public:
    LocationList() = default;
    LocationList(const LocationList&) = delete;
    LocationList& operator=(const LocationList&) = delete;
    ~LocationList() override;  // releases every record

    // Files the record after any items that compare equal and returns the
    // index it now has. The list owns it from here on, even when the list
    // cannot grow: the record is then released and the result is -1. A null
    // record is ignored (-1). Selection: stays on the record it was on.
    int add(Location* record) override;
    // As if each record were added in turn (equal names keep their order in
    // records), in O(n log n). Takes every record and empties records; those
    // the list cannot hold are released, so count() tells. Selection: stays
    // on its record.
    void add_all(std::vector<Location*>& records) override;
    // Releases item i's record; returns the number of items left (-1 if i is
    // not an item). Selection: cleared when it was item i, otherwise stays on
    // its record.
    int remove(int index);
    // Releases every record. Selection: none.
    void clear();
    int count() const override;
    const Location* at(int index) const override;  // nullptr when out of range
    Location* record(int index);                   // nullptr when out of range

    int selection() const;   // -1 for none
    void select(int index);  // out of range: no selection

    // First item whose name equals the record's under the list order, or -1.
    int find(const Location& record) const;
    // Moves item index to its sorted place after its name changed (after
    // equal names) and returns its new index (-1 if index is not an item).
    // Selection: stays on its record, so a selected item stays selected.
    int resort(int index);

private:
    std::vector<Location*> items_;
    int selection_ = -1;
};

// The index to select for typed text (at most its first 39 bytes are read),
// or -1 to keep the selection. From the selected item on, wrapping round, the
// first name that begins with the text (ASCII letters without regard to case);
// -1 when that is the selected item itself or nothing matches. Empty text
// gives 0. With no selection the search runs from item 0, item 0 included.
int type_ahead_search(const LocationList& list, const char* text);

}  // namespace chronomap
