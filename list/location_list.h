// The sorted list of the user's places. Plain C++; owns every record it holds.
#pragma once

#include <vector>

#include "store/location_records.h"
#include "zone/alloc.h"
#include "zone/location.h"

namespace chronomap {

// List order: names up to their NUL (never past 42 bytes), a..z folded to
// A..Z, unsigned bytes, a prefix is smaller. -1, 0 or 1.
[[nodiscard]] int compare_names(const Location& a, const Location& b);

// Items in list order; a record is freed when its item is removed or the list
// goes. Which item is selected is the view's business, not the list's.
class LocationList final : public LocationRecords {
public:
    LocationList() = default;
    LocationList(const LocationList&) = delete;
    LocationList& operator=(const LocationList&) = delete;

    // Files the record after any items that compare equal (at
    // insert_position) and returns the index it now has; -1 when the list
    // cannot grow or the record is null, the record then freed.
    int add(RecordPtr record) override;
    // As if each record were added in turn (equal names keep their order in
    // records), in O(n log n). Those the list cannot hold are freed, so
    // count() tells.
    void add_all(std::vector<RecordPtr> records) override;
    // Room for one more item, so that the next add cannot fail; false when
    // the list cannot grow.
    [[nodiscard]] bool make_room_for_one();
    // The index add would give a record like this one.
    [[nodiscard]] int insert_position(const Location& record) const;

    // Removes item index, freeing its record; false when there is no such item.
    bool remove(int index);
    void clear();
    [[nodiscard]] int count() const override;
    [[nodiscard]] const Location* at(int index) const override;  // null when out of range
    [[nodiscard]] Location* record(int index);                   // null when out of range

    // First item whose name equals the record's under the list order, or -1.
    [[nodiscard]] int find(const Location& record) const;
    // Where item index belongs now that its name may have changed (after
    // equal names), counted as if it had been taken out and put back; -1 when
    // index is not an item.
    [[nodiscard]] int sorted_position(int index) const;
    // Moves item index to sorted_position and returns that (-1 when index is
    // not an item). Only pointers move, so it cannot fail half-way.
    int resort(int index);

private:
    std::vector<RecordPtr> items_;
};

// The index to select for typed text (at most its first 39 bytes are read),
// or -1 to keep the selection. From the selected item on, wrapping round, the
// first name that begins with the text (ASCII letters without regard to case);
// -1 when that is the selected item itself or nothing matches. Empty text
// gives 0. With no selection (selected out of range) the search runs from item
// 0, item 0 included.
[[nodiscard]] int type_ahead_search(const LocationList& list, int selected, const char* text);

}  // namespace chronomap
