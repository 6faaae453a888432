#include "list/location_list.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <new>

#include "zone/alloc.h"

namespace chronomap {

namespace {

constexpr std::size_t kMaxItems = INT_MAX;  // indices are int
constexpr std::size_t kSearchMaxChars = kNameMaxChars;
static_assert(kSearchMaxChars < kNameSize);

// a..z to A..Z; written without a branch, as names mix cases at random.
unsigned char fold(unsigned char c) {
    return static_cast<unsigned char>(c - (static_cast<unsigned>(c - 'a') < 26u ? 32 : 0));
}

// Orders by name only; a comparator for the standard algorithms.
constexpr auto name_less = [](const Location* a, const Location* b) {
    return compare_names(*a, *b) < 0;
};

// A record with the first 8 bytes of its folded name (zero after its end) as
// a number, so a large sort mostly orders numbers and reads names only where
// they begin alike.
struct Keyed {
    std::uint64_t prefix;
    Location* record;
};

Keyed keyed(Location* r) {
    std::uint64_t prefix = 0;
    unsigned alive = 0xFF;  // 0 from the NUL on
    for (int i = 0; i < 8; ++i) {
        const unsigned c = fold(static_cast<unsigned char>(r->name[i])) & alive;
        alive &= 0u - static_cast<unsigned>(c != 0);
        prefix = (prefix << 8) | c;
    }
    return {prefix, r};
}

constexpr auto keyed_less = [](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return compare_names(*a.record, *b.record) < 0;
};

// Stable and linear in the number of keys: one counting pass per byte of the
// prefix, lowest first (a byte all keys share is skipped).
void radix_sort(std::vector<Keyed>& keys, std::vector<Keyed>& scratch) {
    std::size_t counts[8][256] = {};
    for (const Keyed& k : keys)
        for (int b = 0; b < 8; ++b) ++counts[b][(k.prefix >> (8 * b)) & 0xFF];
    for (int b = 0; b < 8; ++b) {
        std::size_t* count = counts[b];
        if (count[(keys.front().prefix >> (8 * b)) & 0xFF] == keys.size()) continue;
        std::size_t next = 0;
        for (int v = 0; v < 256; ++v) {
            const std::size_t c = count[v];
            count[v] = next;
            next += c;
        }
        for (const Keyed& k : keys) scratch[count[(k.prefix >> (8 * b)) & 0xFF]++] = k;
        keys.swap(scratch);
    }
}

// Stable, as add_all needs. Falls back to a comparison sort of the pointers
// when there is no memory for the keys.
void sort_by_name(std::vector<Location*>::iterator first, std::vector<Location*>::iterator last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (n < 2) return;
    std::vector<Keyed> keys, scratch;
    try {
        keys.reserve(n);
        scratch.resize(n);
    } catch (const std::bad_alloc&) {
        std::stable_sort(first, last, name_less);
        return;
    }
    for (auto it = first; it != last; ++it) keys.push_back(keyed(*it));
    radix_sort(keys, scratch);
    // Names that share their first 8 bytes are ordered by the rest.
    for (auto run = keys.begin(); run != keys.end();) {
        auto end = run + 1;
        while (end != keys.end() && end->prefix == run->prefix) ++end;
        if (end - run > 1) std::stable_sort(run, end, keyed_less);
        run = end;
    }
    for (const Keyed& k : keys) *first++ = k.record;
}

}  // namespace

int compare_names(const Location& a, const Location& b) {
    // One pass: a name ends at its NUL or at the end of the field, and an ended
    // name is smaller than one that goes on.
    for (int i = 0; i < kNameSize; ++i) {
        const unsigned char ca = fold(static_cast<unsigned char>(a.name[i]));
        const unsigned char cb = fold(static_cast<unsigned char>(b.name[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

LocationList::~LocationList() { clear(); }

int LocationList::add(Location* record) {
    if (record == nullptr) return -1;
    if (items_.size() >= kMaxItems) {
        free_record(record);
        return -1;
    }
    const auto at = std::upper_bound(items_.begin(), items_.end(), record, name_less);
    const int index = static_cast<int>(at - items_.begin());
    try {
        items_.insert(at, record);
    } catch (const std::bad_alloc&) {
        free_record(record);
        return -1;
    }
    if (selection_ >= index) ++selection_;
    return index;
}

void LocationList::add_all(std::vector<Location*>& records) {
    std::erase(records, nullptr);
    const Location* selected = selection_ >= 0 ? items_[selection_] : nullptr;
    const std::size_t old_size = items_.size();
    const std::size_t room = kMaxItems - old_size;
    std::size_t taken = std::min(records.size(), room);
    try {
        items_.reserve(old_size + taken);
    } catch (const std::bad_alloc&) {
        taken = 0;
    }
    for (std::size_t i = taken; i < records.size(); ++i) free_record(records[i]);
    items_.insert(items_.end(), records.begin(), records.begin() + static_cast<long>(taken));
    records.clear();
    if (taken == 0) return;

    // Sorting the new ones and merging them behind equal old names gives the
    // order of adding one at a time. Short of memory both still work, slower.
    const auto middle = items_.begin() + static_cast<long>(old_size);
    sort_by_name(middle, items_.end());
    std::inplace_merge(items_.begin(), middle, items_.end(), name_less);

    if (selected != nullptr) {
        const auto it = std::find(items_.begin(), items_.end(), selected);
        selection_ = static_cast<int>(it - items_.begin());
    }
}

int LocationList::remove(int index) {
    if (index < 0 || index >= count()) return -1;
    free_record(items_[index]);
    items_.erase(items_.begin() + index);
    if (selection_ == index) selection_ = -1;
    else if (selection_ > index) --selection_;
    return count();
}

void LocationList::clear() {
    for (Location* r : items_) free_record(r);
    items_.clear();
    selection_ = -1;
}

int LocationList::count() const { return static_cast<int>(items_.size()); }

const Location* LocationList::at(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return items_[index];
}

Location* LocationList::record(int index) {
    if (index < 0 || index >= count()) return nullptr;
    return items_[index];
}

int LocationList::selection() const { return selection_; }

void LocationList::select(int index) { selection_ = (index >= 0 && index < count()) ? index : -1; }

int LocationList::find(const Location& record) const {
    const auto it = std::lower_bound(
        items_.begin(), items_.end(), &record,
        [](const Location* item, const Location* key) { return compare_names(*item, *key) < 0; });
    if (it == items_.end() || compare_names(**it, record) != 0) return -1;
    return static_cast<int>(it - items_.begin());
}

int LocationList::resort(int index) {
    if (index < 0 || index >= count()) return -1;
    Location* moving = items_[index];
    const Location* selected = selection_ >= 0 ? items_[selection_] : nullptr;
    // Only pointers move, so this cannot fail half-way.
    items_.erase(items_.begin() + index);
    const auto at = std::upper_bound(items_.begin(), items_.end(), moving, name_less);
    const int target = static_cast<int>(at - items_.begin());
    items_.insert(at, moving);  // within the old capacity: no allocation
    if (selected != nullptr) {
        if (selected == moving) {
            selection_ = target;
        } else {
            int s = selection_;
            if (s > index) --s;   // taken out before it
            if (s >= target) ++s;  // put back before it
            selection_ = s;
        }
    }
    return target;
}

int type_ahead_search(const LocationList& list, const char* text) {
    const int n_items = list.count();
    if (n_items == 0) return -1;
    const int selected = list.selection();
    const std::size_t n = text == nullptr ? 0 : strnlen(text, kSearchMaxChars);
    if (n == 0) return 0;

    // n is below the 42 bytes of a name, and a shorter name meets its NUL
    // (which no text byte equals) before n.
    const auto matches = [&](int i) {
        const char* name = list.at(i)->name;
        for (std::size_t k = 0; k < n; ++k) {
            const auto a = static_cast<unsigned char>(name[k]);
            const auto b = static_cast<unsigned char>(text[k]);
            if (fold(a) != fold(b)) return false;
        }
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
