#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "list/location_list.h"
#include "zone/alloc.h"

namespace chronomap {
namespace {

// A record named by up to 42 bytes of text; tag tells equal names apart.
Location make(const std::string& name, float tag = 0) {
    Location r{};
    std::memcpy(r.name, name.data(), std::min<std::size_t>(name.size(), kNameSize));
    r.gmt_offset = tag;
    return r;
}

Location* owned(const std::string& name, float tag = 0) {
    Location* r = allocate_record();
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
                                "Saint P", std::string(42, 'x'), std::string(41, 'X')};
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
    at_once.select(37);
    const float selected_tag = at_once.at(37)->gmt_offset;

    std::vector<Location*> batch;
    for (std::size_t i = 100; i < file.size(); ++i) {
        one_by_one.add(owned(name_of(file[i]), file[i].gmt_offset));
        batch.push_back(owned(name_of(file[i]), file[i].gmt_offset));
    }
    at_once.add_all(batch);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(tags(at_once), tags(one_by_one));
    ASSERT_GE(at_once.selection(), 0);
    EXPECT_EQ(at_once.at(at_once.selection())->gmt_offset, selected_tag);
}

TEST(LocationList, ReleasesEveryRecordExactlyOnce) {
    alloc_testing::reset();
    const long before = alloc_testing::live();
    {
        LocationList list;
        for (const char* n : {"Berlin", "Boston", "Adelaide", "Sydney"}) list.add(owned(n));
        EXPECT_EQ(list.remove(1), 3);  // Berlin
        EXPECT_EQ(list.remove(3), -1);
        EXPECT_EQ(list.remove(-1), -1);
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

TEST(LocationList, SelectionStaysOnItsRecord) {
    LocationList list;
    for (const char* n : {"B", "D", "F"}) list.add(owned(n));
    const auto selected = [&] {
        const int s = list.selection();
        return s < 0 ? std::string("none") : std::string(list.at(s)->name);
    };
    EXPECT_EQ(list.selection(), -1);
    list.select(1);
    EXPECT_EQ(selected(), "D");
    list.add(owned("A"));  // before it
    EXPECT_EQ(list.selection(), 2);
    list.add(owned("Z"));  // after it
    EXPECT_EQ(list.selection(), 2);
    list.remove(0);
    EXPECT_EQ(list.selection(), 1);
    EXPECT_EQ(selected(), "D");

    // Renaming another item across the selection moves the selection with D.
    std::memcpy(list.record(0)->name, "E", 2);  // B becomes E
    EXPECT_EQ(list.resort(0), 1);
    EXPECT_EQ(selected(), "D");
    EXPECT_EQ(list.selection(), 0);
    // Renaming the selected item keeps it selected at its new place.
    std::memcpy(list.record(0)->name, "Y", 2);
    EXPECT_EQ(list.resort(0), 2);
    EXPECT_EQ(names(list), (std::vector<std::string>{"E", "F", "Y", "Z"}));
    EXPECT_EQ(selected(), "Y");
    EXPECT_EQ(list.resort(9), -1);

    list.remove(2);
    EXPECT_EQ(selected(), "none");
    list.select(2);
    list.select(3);  // one past the end
    EXPECT_EQ(selected(), "none");
    list.select(2);
    list.clear();
    EXPECT_EQ(list.selection(), -1);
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
        const int found = type_ahead_search(list, text);
        if (found >= 0) list.select(found);
    }
    std::string selected() const {
        return list.selection() < 0 ? "none" : list.at(list.selection())->name;
    }
    LocationList list;
};

TEST_F(TypeAhead, BoxTextsMoveTheSelectionForwardAndWrapAround) {
    list.select(2);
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
    list.select(2);  // Boston
    EXPECT_EQ(type_ahead_search(list, "BOS"), -1);
    EXPECT_EQ(type_ahead_search(list, "bostonx"), -1);  // longer than the name
    EXPECT_EQ(type_ahead_search(list, "b\xF6"), -1);
    EXPECT_EQ(type_ahead_search(list, "Bri"), 3);
    EXPECT_EQ(type_ahead_search(list, "Be"), 1);  // wraps past Sydney
}

TEST_F(TypeAhead, WithoutSelectionSearchesFromTheFirstItem) {
    ASSERT_EQ(list.selection(), -1);
    EXPECT_EQ(type_ahead_search(list, "a"), 0);
    EXPECT_EQ(type_ahead_search(list, "b"), 1);
    EXPECT_EQ(type_ahead_search(list, ""), 0);
    EXPECT_EQ(type_ahead_search(list, "q"), -1);
}

TEST(TypeAheadSearch, EmptyListFindsNothingEvenForEmptyText) {
    LocationList list;
    EXPECT_EQ(type_ahead_search(list, ""), -1);
    EXPECT_EQ(type_ahead_search(list, "a"), -1);
}

TEST(TypeAheadSearch, ComparesOnlyLettersWithoutCaseAndReadsAtMost39Bytes) {
    LocationList list;
    const std::string long_name = "Llanfairpwllgwyngyllgogerychwyrndrobwll";  // 39
    list.add(owned("St. Louis"));
    list.add(owned(long_name));
    list.add(owned("\xE4lmhult"));
    list.select(1);
    ASSERT_STREQ(list.at(1)->name, "St. Louis");
    EXPECT_EQ(type_ahead_search(list, "sT. l"), -1);  // still the selected one
    EXPECT_EQ(type_ahead_search(list, "St, "), -1);
    EXPECT_EQ(type_ahead_search(list, "\xC4"), -1);  // high bytes match only themselves
    EXPECT_EQ(type_ahead_search(list, "\xE4"), 2);
    EXPECT_EQ(type_ahead_search(list, (long_name + "zzz").c_str()), 0);
}

}  // namespace
}  // namespace chronomap
