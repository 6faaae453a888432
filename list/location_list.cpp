#include "list/location_list.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "text/ascii.h"

namespace chronomap {

namespace {

using text::fold_upper;
using Items = std::vector<RecordPtr>;

constexpr std::size_t kMaxItems = INT_MAX;  // indices are int
constexpr std::size_t kSearchMaxChars = kNameMaxChars;
static_assert(kSearchMaxChars < kNameSize);

// Orders by name only; comparators for the standard algorithms.
// The first 8 bytes of a record's folded name (zero after its end) as a
// number that orders as the names do, eight bytes at a time.
std::uint64_t folded_prefix(const Location& record) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
        std::uint64_t w;
        std::memcpy(&w, record.name, sizeof w);
        w &= text::first_bytes(text::bytes_before_nul(w));
        // a..z, and no byte above 0x7F, less 0x20. No byte's sum carries.
        const std::uint64_t low = w & ~kHighs;
        const std::uint64_t lower = (low + (0x80 - 'a') * kOnes) & ~(low + (0x80 - 'z' - 1) * kOnes) & ~w & kHighs;
        return __builtin_bswap64(w - (lower >> 2));
    } else {
        std::uint64_t prefix = 0;
        bool ended = false;
        for (int i = 0; i < 8; ++i) {
            const unsigned char c = ended ? 0 : fold_upper(static_cast<unsigned char>(record.name[i]));
            ended = c == 0;
            prefix = (prefix << 8) | c;
        }
        return prefix;
    }
}

constexpr auto name_less = [](const RecordPtr& a, const RecordPtr& b) {
    // Names in a long list mostly differ in their first eight letters.
    const std::uint64_t prefix_a = folded_prefix(*a), prefix_b = folded_prefix(*b);
    if (prefix_a != prefix_b) return prefix_a < prefix_b;
    return compare_names(*a, *b) < 0;
};
constexpr auto key_before_item = [](const Location& key, const RecordPtr& item) {
    return compare_names(key, *item) < 0;
};
constexpr auto item_before_key = [](const RecordPtr& item, const Location& key) {
    return compare_names(*item, key) < 0;
};

// A record with the first 8 bytes of its folded name (zero after its end) as
// a number, so a large sort mostly compares numbers and follows a record's
// pointer only where names begin alike. Sorting the records themselves loads
// 100,000 random names in 94 ms instead of 14 ms, 21 times the time of 10,000
// where bench_store's n log n check allows 15; with the keys, 11.
struct Keyed {
    std::uint64_t prefix = 0;
    RecordPtr record;
};

Keyed keyed(RecordPtr record) {
    const std::uint64_t prefix = folded_prefix(*record);
    return {prefix, std::move(record)};
}

constexpr auto keyed_less = [](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return compare_names(*a.record, *b.record) < 0;
};

// Stable, as add_all needs. Falls back to sorting the records themselves
// when there is no memory for the keys.
void sort_by_name(Items::iterator first, Items::iterator last) {
    // A file the program saved is in list order already: each name's prefix
    // is worked out once to see it.
    bool sorted = true;
    std::uint64_t previous = first != last ? folded_prefix(**first) : 0;
    for (auto it = first; sorted && it != last && std::next(it) != last; ++it) {
        const std::uint64_t prefix = folded_prefix(**std::next(it));
        sorted = prefix > previous || (prefix == previous && compare_names(**std::next(it), **it) >= 0);
        previous = prefix;
    }
    if (sorted) return;
    std::vector<Keyed> keys;
    try {
        keys.reserve(static_cast<std::size_t>(last - first));
    } catch (const std::bad_alloc&) {
        std::stable_sort(first, last, name_less);
        return;
    }
    for (auto it = first; it != last; ++it) keys.push_back(keyed(std::move(*it)));
    std::stable_sort(keys.begin(), keys.end(), keyed_less);
    for (Keyed& k : keys) *first++ = std::move(k.record);
}

}  // namespace

int compare_names(const Location& a, const Location& b) {
    // One pass: a name ends at its NUL or at the end of the field, and an ended
    // name is smaller than one that goes on.
    for (int i = 0; i < kNameSize; ++i) {
        const unsigned char ca = fold_upper(static_cast<unsigned char>(a.name[i]));
        const unsigned char cb = fold_upper(static_cast<unsigned char>(b.name[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

bool LocationList::make_room_for_one() {
    if (items_.size() >= kMaxItems) return false;
    if (items_.size() < items_.capacity()) return true;
    try {
        items_.reserve(items_.size() + std::max<std::size_t>(items_.size(), 8));
    } catch (const std::bad_alloc&) {
        try {
            items_.reserve(items_.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

int LocationList::insert_position(const Location& record) const {
    return static_cast<int>(
        std::upper_bound(items_.begin(), items_.end(), record, key_before_item) - items_.begin());
}

int LocationList::add(RecordPtr record) {
    if (record == nullptr || !make_room_for_one()) return -1;
    const int index = insert_position(*record);
    items_.insert(items_.begin() + index, std::move(record));  // within capacity: cannot throw
    return index;
}

void LocationList::add_all(std::vector<RecordPtr> records) {
    std::erase(records, nullptr);
    // Loading into an empty list: the records' own vector becomes it.
    if (items_.empty() && records.size() <= kMaxItems) {
        items_ = std::move(records);
        sort_by_name(items_.begin(), items_.end());
        return;
    }
    const std::size_t old_size = items_.size();
    std::size_t taken = std::min(records.size(), kMaxItems - old_size);
    try {
        items_.reserve(old_size + taken);
    } catch (const std::bad_alloc&) {
        taken = 0;
    }
    // Those not taken are freed with records.
    items_.insert(items_.end(), std::make_move_iterator(records.begin()),
                  std::make_move_iterator(records.begin() + static_cast<long>(taken)));
    if (taken == 0) return;

    // Sorting the new ones and merging them behind equal old names gives the
    // order of adding one at a time. Short of memory both still work, slower.
    const auto middle = items_.begin() + static_cast<long>(old_size);
    sort_by_name(middle, items_.end());
    std::inplace_merge(items_.begin(), middle, items_.end(), name_less);
}

bool LocationList::remove(int index) {
    if (index < 0 || index >= count()) return false;
    items_.erase(items_.begin() + index);
    return true;
}

void LocationList::clear() { items_.clear(); }

int LocationList::count() const { return static_cast<int>(items_.size()); }

const Location* LocationList::at(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

Location* LocationList::record(int index) {
    if (index < 0 || index >= count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

int LocationList::find(const Location& record) const {
    const auto it = std::lower_bound(items_.begin(), items_.end(), record, item_before_key);
    if (it == items_.end() || compare_names(**it, record) != 0) return -1;
    return static_cast<int>(it - items_.begin());
}

int LocationList::sorted_position(int index) const {
    if (index < 0 || index >= count()) return -1;
    // The other items are still in order: a name after the moving one among
    // those before it puts it there, else it goes among those after it.
    const Location& moving = *items_[static_cast<std::size_t>(index)];
    const auto here = items_.begin() + index;
    const auto before = std::upper_bound(items_.begin(), here, moving, key_before_item);
    if (before != here) return static_cast<int>(before - items_.begin());
    const auto after = std::upper_bound(here + 1, items_.end(), moving, key_before_item);
    return index + static_cast<int>(after - (here + 1));
}

int LocationList::resort(int index) {
    const int target = sorted_position(index);
    if (target < 0) return -1;
    const auto here = items_.begin() + index;
    if (target > index) std::rotate(here, here + 1, items_.begin() + target + 1);
    else if (target < index) std::rotate(items_.begin() + target, here, here + 1);
    return target;
}

int type_ahead_search(const LocationList& list, int selected, const char* text) {
    const int n_items = list.count();
    if (n_items == 0) return -1;
    const std::size_t n = text == nullptr ? 0 : strnlen(text, kSearchMaxChars);
    if (n == 0) return 0;

    // n is below the 42 bytes of a name, and a shorter name meets its NUL
    // (which no text byte equals) before n.
    const auto matches = [&](int i) {
        const char* name = list.at(i)->name;
        for (std::size_t k = 0; k < n; ++k)
            if (fold_upper(name[k]) != fold_upper(text[k])) return false;
        return true;
    };

    if (selected < 0 || selected >= n_items) {
        for (int i = 0; i < n_items; ++i)
            if (matches(i)) return i;
        return -1;
    }
    int i = selected;
    do {
        if (matches(i)) return i == selected ? -1 : i;
        i = i + 1 == n_items ? 0 : i + 1;
    } while (i != selected);
    return -1;
}

}  // namespace chronomap
