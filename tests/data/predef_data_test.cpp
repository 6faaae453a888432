// The shipped data/predef.dat: its layout, its order, and a few places users look for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "list/location_list.h"
#include "store/files.h"
#include "tests/support/bytes.h"
#include "tests/support/places.h"
#include "zone/location.h"

namespace {

using chronomap::Location;
using chronomap::RuleDate;
using chronomap::testing_support::rule_fields;

const std::string kPath = CHRONOMAP_PREDEF_DAT;

// The shipped file as it lies: its whole records, the count stored after
// them, and its size.
struct ShippedFile {
    std::vector<Location> records;
    std::uint32_t stored_count = 0;
    std::size_t size = 0;
};

ShippedFile read_shipped() {
    const std::string bytes = chronomap::testing_support::file_bytes(kPath);
    ShippedFile file;
    file.size = bytes.size();
    if (file.size < 4) return file;
    const std::size_t n = (file.size - 4) / sizeof(Location);
    file.records.resize(n);
    std::memcpy(file.records.data(), bytes.data(), n * sizeof(Location));
    std::memcpy(&file.stored_count, bytes.data() + file.size - 4, 4);
    return file;
}

bool rule_in_range(const RuleDate& r) {
    return r.ordinal >= 0 && r.ordinal <= 3 && r.weekday >= 0 && r.weekday <= 6 &&
           r.month >= 0 && r.month <= 11;
}

TEST(ShippedPredefinedTable, IsWholeSortedWellFormedRecords) {
    const ShippedFile file = read_shipped();
    const std::vector<Location>& records = file.records;
    ASSERT_EQ(file.size % sizeof(Location), 4u) << "whole records and a 4-byte count";
    ASSERT_EQ(file.stored_count, records.size());
    ASSERT_GT(records.size(), 0u);
    ASSERT_LE(records.size(), static_cast<std::size_t>(chronomap::kMaxPredefined));

    for (std::size_t i = 0; i < records.size(); ++i) {
        const Location& r = records[i];
        std::size_t len = chronomap::name_length(r);
        SCOPED_TRACE(std::string(r.name, len));
        ASSERT_GE(len, 1u);
        ASSERT_LE(len, static_cast<std::size_t>(chronomap::kNameMaxChars));
        for (std::size_t k = len; k < sizeof r.name; ++k) EXPECT_EQ(r.name[k], 0);
        if (i > 0) {
            // Ascending in the order the program keeps its list in.
            EXPECT_LT(chronomap::compare_names(records[i - 1], r), 0) << "order or duplicate";
        }
        EXPECT_EQ(r.is_local, 0);
        ASSERT_TRUE(std::isfinite(r.gmt_offset));
        EXPECT_EQ(r.gmt_offset * 4, std::trunc(r.gmt_offset * 4));
        // What the Location dialog accepts.
        EXPECT_GE(r.gmt_offset, -12.0f);
        EXPECT_LE(r.gmt_offset, 14.0f);
        RuleDate s = chronomap::get_rule_date(r.dst_start), e = chronomap::get_rule_date(r.dst_end);
        if (r.observes_dst == 1) {
            ASSERT_GE(r.dst_method, chronomap::kMethodNorthAmerican);
            ASSERT_LE(r.dst_method, chronomap::kMethodOther);
            EXPECT_TRUE(rule_in_range(s) && rule_in_range(e));
            if (r.dst_method != chronomap::kMethodOther) {
                unsigned char ps[chronomap::kBlockSize] = {}, pe[chronomap::kBlockSize] = {};
                chronomap::apply_preset(r.dst_method, ps, pe);
                EXPECT_EQ(std::memcmp(ps, r.dst_start, 6), 0);
                EXPECT_EQ(std::memcmp(pe, r.dst_end, 6), 0);
            }
        } else {
            EXPECT_EQ(r.observes_dst, 0);
            EXPECT_EQ(r.dst_method, chronomap::kMethodNone);
        }
    }

    // The program's own reader takes every record.
    chronomap::PredefinedTable table;
    ASSERT_TRUE(chronomap::load_predefined(table, kPath.c_str()).ok());
    EXPECT_EQ(static_cast<std::size_t>(table.count()), records.size());
    if (table.count() > 0) {
        EXPECT_EQ(std::memcmp(table.records(), records.data(), records.size() * sizeof(Location)), 0);
    }
}

// The places people look for, each with its zone's offset and, where it has
// daylight saving, the preset its rule now is.
TEST(ShippedPredefinedTable, HoldsThePlacesUsersSearchFor) {
    const std::vector<Location> records = read_shipped().records;
    auto find = [&](const char* name) -> const Location* {
        for (const Location& r : records)
            if (std::strcmp(r.name, name) == 0) return &r;
        return nullptr;
    };
    using chronomap::kMethodEuropean;
    using chronomap::kMethodNone;
    using chronomap::kMethodNorthAmerican;
    using chronomap::kMethodOther;
    struct Case {
        const char* name;
        float offset;
        std::int16_t method;  // kMethodNone: no daylight saving
    };
    const Case cases[] = {
        {"UTC", 0.0f, kMethodNone},
        {"Beijing", 8.0f, kMethodNone},
        {"Delhi", 5.5f, kMethodNone},
        {"New Delhi", 5.5f, kMethodNone},
        {"Mumbai", 5.5f, kMethodNone},
        {"Kathmandu", 5.75f, kMethodNone},
        {"Tokyo", 9.0f, kMethodNone},
        {"Osaka", 9.0f, kMethodNone},
        {"Japan", 9.0f, kMethodNone},
        {"San Francisco", -8.0f, kMethodNorthAmerican},
        {"Seattle", -8.0f, kMethodNorthAmerican},
        {"Houston", -6.0f, kMethodNorthAmerican},
        {"Boston", -5.0f, kMethodNorthAmerican},
        {"Miami", -5.0f, kMethodNorthAmerican},
        {"New York", -5.0f, kMethodNorthAmerican},
        {"Washington D.C.", -5.0f, kMethodNorthAmerican},
        {"Ottawa", -5.0f, kMethodNorthAmerican},
        {"Bogota", -5.0f, kMethodNone},
        {"Rio de Janeiro", -3.0f, kMethodNone},
        {"Sao Paulo", -3.0f, kMethodNone},
        {"Brasilia", -3.0f, kMethodNone},
        {"Buenos Aires", -3.0f, kMethodNone},
        {"San Jose, Costa Rica", -6.0f, kMethodNone},
        {"San Jose, United States", -8.0f, kMethodNorthAmerican},
        {"Reykjavik", 0.0f, kMethodNone},
        {"London", 0.0f, kMethodEuropean},
        {"Dublin", 0.0f, kMethodEuropean},
        {"Paris", 1.0f, kMethodEuropean},
        {"Kyiv", 2.0f, kMethodEuropean},
        {"Cape Town", 2.0f, kMethodNone},
        {"Nairobi", 3.0f, kMethodNone},
        {"Canberra", 10.0f, kMethodOther},
        {"Sydney", 10.0f, kMethodOther},
    };
    for (const Case& c : cases) {
        const Location* r = find(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->gmt_offset, c.offset) << c.name;
        EXPECT_EQ(r->observes_dst, c.method == kMethodNone ? 0 : 1) << c.name;
        EXPECT_EQ(r->dst_method, c.method) << c.name;
    }
    // Sydney's summer runs over the new year: first Sunday of October to first of April.
    EXPECT_EQ(rule_fields(*find("Sydney")), rule_fields(RuleDate{0, 0, 9}, RuleDate{0, 0, 3}));
    // East of +12 hours, as far as the Line Islands.
    const Location* kiritimati = find("Kiritimati");
    ASSERT_NE(kiritimati, nullptr);
    EXPECT_EQ(kiritimati->gmt_offset, 14.0f);
    ASSERT_NE(find("Chatham"), nullptr);
    EXPECT_EQ(find("Chatham")->gmt_offset, 12.75f);
}

// One spelling a place, in ASCII: the zone database's older names (zone and
// link names) give way to the current English ones.
TEST(ShippedPredefinedTable, NamesAreAsciiAndSpeltOneWay) {
    const std::vector<Location> records = read_shipped().records;
    std::vector<std::string> names;
    for (const Location& r : records) names.emplace_back(r.name);
    const auto has = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const std::string& name : names) {
        for (const char c : name) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name;
        for (std::size_t at = name.find("St "); at != std::string::npos; at = name.find("St ", at + 1))
            EXPECT_FALSE(at == 0 || name[at - 1] == ' ') << name << ": \"Saint\" is shortened \"St.\"";
    }
    const struct {
        const char* old_spelling;
        const char* current;
    } pairs[] = {
        {"Ndjamena", "N'Djamena"}, {"Ho Chi Minh", "Ho Chi Minh City"}, {"Rangoon", "Yangon"},
        {"Tirane", "Tirana"},      {"Vatican", "Vatican City"},         {"Ujungpandang", "Makassar"},
        {"Ujung Pandang", "Makassar"}, {"El Aaiun", "Laayoune"},
        {"Shenyeng", "Shenyang"},  {"Shijianzhuang", "Shijiazhuang"},
    };
    for (const auto& p : pairs) {
        EXPECT_FALSE(has(p.old_spelling)) << p.old_spelling;
        EXPECT_TRUE(has(p.current)) << p.current;
    }
}

}  // namespace
