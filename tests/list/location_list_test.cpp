#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "list/location_list.h"
#include "zone/alloc.h"
#include "zone/alloc_testing.h"

namespace chronomap {
namespace {

// A record named by up to 42 bytes of text; tag tells equal names apart.
Location make(const std::string& name, float tag = 0) {
    Location r{};
    std::memcpy(r.name, name.data(), std::min<std::size_t>(name.size(), kNameSize));
    r.gmt_offset = tag;
    return r;
}

RecordPtr owned(const std::string& name, float tag = 0) {
    RecordPtr r = allocate_record();
    *r = make(name, tag);
    return r;
}

std::string name_of(const Location& r) { return std::string(r.name, name_length(r)); }

std::vector<std::string> names(const LocationList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(name_of(*list.at(i)));
    return out;
}

std::vector<float> tags(const LocationList& list) {
    std::vector<float> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.at(i)->gmt_offset);
    return out;
}

struct OrderCase {
    const char* what;
    std::string a, b;
    int expected;
};

TEST(ListOrder, ComparesFoldedUnsignedBytesOfTheWholeName) {
    const std::string long_a(34, 'x');
    const OrderCase cases[] = {
        {"case alone differs", "berlin", "Berlin", 0},
        {"full stop is below the letter O", "St. Louis", "Stockholm", -1},
        {"a prefix is smaller", "Rome", "Rome 2", -1},
        {"high byte after an ASCII letter", "\xC4rhus", "Zurich", 1},
        {"high byte after a lower-case letter", "\xC4rhus", "zurich", 1},
        {"high bytes are not folded", "\xE4rhus", "\xC4rhus", 1},
        {"letters fold to upper case, not lower", "Ab_", "abc", 1},
        {"35 characters, only the last differs", long_a + "a", long_a + "B", -1},
        {"empty name first", "", "A", -1},
    };
    for (const OrderCase& c : cases) {
        const Location a = make(c.a), b = make(c.b);
        EXPECT_EQ(compare_names(a, b), c.expected) << c.what;
        EXPECT_EQ(compare_names(b, a), -c.expected) << c.what;
    }
}

TEST(ListOrder, NameWithoutNulEndsAtItsFortyTwoBytes) {
    Location a = make(std::string(kNameSize, 'A'));
    Location b = a;
    a.is_local = 1;  // the bytes just past the field differ
    b.is_local = 2;
    EXPECT_EQ(compare_names(a, b), 0);
    EXPECT_EQ(compare_names(make(std::string(kNameSize - 1, 'A')), a), -1);
}

TEST(LocationList, AddFilesAfterEqualNamesAndReturnsTheIndex) {
    LocationList list;
    EXPECT_EQ(list.add(owned("Rome", 1)), 0);
    EXPECT_EQ(list.add(owned("Berlin")), 0);
    EXPECT_EQ(list.add(owned("rome", 2)), 2);
    EXPECT_EQ(list.add(owned("Sydney")), 3);
    EXPECT_EQ(list.add(owned("ROME", 3)), 3);
    EXPECT_EQ(list.add(owned("Rome 2")), 4);
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"Berlin", "Rome", "rome", "ROME", "Rome 2", "Sydney"}));
    EXPECT_EQ(tags(list), (std::vector<float>{0, 1, 2, 3, 0, 0}));

    // find gives the first of the equal names, and -1 for a name not held.
    EXPECT_EQ(list.find(make("rOmE")), 1);
    EXPECT_EQ(list.find(make("Rom")), -1);
    EXPECT_EQ(list.find(make("Sydney2")), -1);
}

TEST(LocationList, LoadingAllAtOnceGivesTheOrderOfAddingOneByOne) {
    // Few distinct names in several spellings, so many compare equal; long
    // ones that part only after their eighth byte, or never within 42 bytes.
    const std::string pool[] = {"a", "A", "b", "B", "ab", "AB", "Ab", "", "b2", "\xC4",
                                "Saint Petersburg", "saint paul", "SAINT PAUL", "Saint Pierre",
                                "Saint P", std::string(42, 'x'), std::string(41, 'X'),
                                // Next to the letters, and 8-bit bytes whose low seven bits are letters.
                                "`a", "{z", "@", "[", "\xE1" "bc", "\xFA", "z{", "Z[", "abcdefg`", "ABCDEFG@"};
    const auto pool_size = static_cast<unsigned>(std::size(pool));
    std::mt19937 random(7);
    std::vector<Location> file;
    for (int i = 0; i < 400; ++i)
        file.push_back(make(pool[random() % pool_size], static_cast<float>(i)));

    LocationList one_by_one, at_once;
    for (int i = 0; i < 100; ++i) {
        one_by_one.add(owned(name_of(file[i]), file[i].gmt_offset));
        at_once.add(owned(name_of(file[i]), file[i].gmt_offset));
    }

    std::vector<RecordPtr> batch;
    for (std::size_t i = 100; i < file.size(); ++i) {
        one_by_one.add(owned(name_of(file[i]), file[i].gmt_offset));
        batch.push_back(owned(name_of(file[i]), file[i].gmt_offset));
    }
    batch.push_back(nullptr);  // ignored
    at_once.add_all(std::move(batch));
    EXPECT_EQ(tags(at_once), tags(one_by_one));

    // Into an empty list, as a file loads, with bytes past some names' NUL.
    LocationList loaded;
    std::vector<RecordPtr> all;
    for (const Location& record : file) {
        RecordPtr copy = owned(name_of(record), record.gmt_offset);
        const std::size_t end = std::strlen(copy->name);
        if (end + 1 < sizeof copy->name) copy->name[end + 1] = 'q';
        all.push_back(std::move(copy));
    }
    loaded.add_all(std::move(all));
    EXPECT_EQ(tags(loaded), tags(one_by_one));
}

TEST(LocationList, ReleasesEveryRecordExactlyOnce) {
    alloc_testing::reset();
    const long before = alloc_testing::live();
    {
        LocationList list;
        for (const char* n : {"Berlin", "Boston", "Adelaide", "Sydney"}) list.add(owned(n));
        EXPECT_TRUE(list.remove(1));  // Berlin
        EXPECT_FALSE(list.remove(3));
        EXPECT_FALSE(list.remove(-1));
        EXPECT_EQ(list.add(nullptr), -1);
        EXPECT_EQ(names(list), (std::vector<std::string>{"Adelaide", "Boston", "Sydney"}));
        EXPECT_EQ(alloc_testing::live(), before + 3);
        list.clear();
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(alloc_testing::live(), before);
        list.add(owned("Rome"));
        list.add(owned("Oslo"));
    }
    EXPECT_EQ(alloc_testing::live(), before);  // the destructor took the last two
}

TEST(LocationList, SortedPositionIsWhereResortPutsTheItem) {
    // Each rename is made on a fresh A..E; the index counts the other items
    // as they stand once the renamed one is taken out.
    const struct {
        int index;
        const char* new_name;
        int position;
    } cases[] = {
        {0, "A", 0}, {0, "Bb", 1}, {0, "C", 2}, {0, "Z", 4}, {4, "a", 1}, {4, "c", 3},
        {2, "b", 2}, {2, "a", 1}, {2, "D", 3}, {2, "", 0}, {1, "b", 1},
    };
    for (const auto& c : cases) {
        LocationList list;
        for (const char* n : {"A", "B", "C", "D", "E"}) list.add(owned(n));
        std::memset(list.record(c.index)->name, 0, kNameSize);
        std::strcpy(list.record(c.index)->name, c.new_name);
        const std::string what = std::to_string(c.index) + " to \"" + c.new_name + "\"";
        EXPECT_EQ(list.sorted_position(c.index), c.position) << what;
        EXPECT_EQ(list.resort(c.index), c.position) << what;
        EXPECT_EQ(name_of(*list.at(c.position)), c.new_name) << what;
        for (int i = 1; i < list.count(); ++i)
            EXPECT_LE(compare_names(*list.at(i - 1), *list.at(i)), 0) << what;
    }
    LocationList list;
    EXPECT_EQ(list.sorted_position(0), -1);
    EXPECT_EQ(list.resort(0), -1);
}

TEST(LocationList, ResortPlacesARenamedItemAfterEqualNames) {
    LocationList list;
    for (const char* n : {"Berlin", "Oslo", "Paris", "Rome"}) list.add(owned(n));
    std::memcpy(list.record(3)->name, "oslo", 5);
    EXPECT_EQ(list.resort(3), 2);
    std::memcpy(list.record(0)->name, "Zagreb", 7);
    EXPECT_EQ(list.resort(0), 3);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Oslo", "oslo", "Paris", "Zagreb"}));
}

class TypeAhead : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"Sydney", "Boston", "Adelaide", "Brisbane", "Berlin"})
            list.add(owned(n));
    }
    // What the window does with the result.
    void type(const char* text) {
        const int found = type_ahead_search(list, selection, text);
        if (found >= 0) selection = found;
    }
    std::string selected() const { return selection < 0 ? "none" : list.at(selection)->name; }
    [[nodiscard]] int search(const char* text) const {
        return type_ahead_search(list, selection, text);
    }
    LocationList list;
    int selection = -1;
};

TEST_F(TypeAhead, BoxTextsMoveTheSelectionForwardAndWrapAround) {
    selection = 2;
    ASSERT_EQ(selected(), "Boston");
    const struct {
        const char* text;
        const char* selected;
    } steps[] = {
        {"b", "Boston"},   {"br", "Brisbane"}, {"b", "Brisbane"}, {"s", "Sydney"},
        {"a", "Adelaide"}, {"", "Adelaide"},   {"x", "Adelaide"},
    };
    for (const auto& step : steps) {
        type(step.text);
        EXPECT_EQ(selected(), step.selected) << "after \"" << step.text << "\"";
    }
}

TEST_F(TypeAhead, KeepsTheSelectionWhenItStillMatchesOrNothingDoes) {
    selection = 2;  // Boston
    EXPECT_EQ(search("BOS"), -1);
    EXPECT_EQ(search("bostonx"), -1);  // longer than the name
    EXPECT_EQ(search("b\xF6"), -1);
    EXPECT_EQ(search("Bri"), 3);
    EXPECT_EQ(search("Be"), 1);  // wraps past Sydney
}

TEST_F(TypeAhead, WithoutSelectionSearchesFromTheFirstItem) {
    for (int none : {-1, 5}) {  // out of range counts as none
        selection = none;
        EXPECT_EQ(search("a"), 0);
        EXPECT_EQ(search("b"), 1);
        EXPECT_EQ(search(""), 0);
        EXPECT_EQ(search("q"), -1);
    }
}

TEST(TypeAheadSearch, EmptyListFindsNothingEvenForEmptyText) {
    LocationList list;
    EXPECT_EQ(type_ahead_search(list, -1, ""), -1);
    EXPECT_EQ(type_ahead_search(list, -1, "a"), -1);
}

TEST(TypeAheadSearch, ComparesOnlyLettersWithoutCaseAndReadsAtMost39Bytes) {
    LocationList list;
    const std::string long_name = "Llanfairpwllgwyngyllgogerychwyrndrobwll";  // 39
    list.add(owned("St. Louis"));
    list.add(owned(long_name));
    list.add(owned("\xE4lmhult"));
    ASSERT_STREQ(list.at(1)->name, "St. Louis");
    EXPECT_EQ(type_ahead_search(list, 1, "sT. l"), -1);  // still the selected one
    EXPECT_EQ(type_ahead_search(list, 1, "St, "), -1);
    EXPECT_EQ(type_ahead_search(list, 1, "\xC4"), -1);  // high bytes match only themselves
    EXPECT_EQ(type_ahead_search(list, 1, "\xE4"), 2);
    EXPECT_EQ(type_ahead_search(list, 1, (long_name + "zzz").c_str()), 0);
}

}  // namespace
}  // namespace chronomap
