#include "store/read_testing.h"
#include "tests/store/store_fixture.h"

namespace chronomap::testing {
namespace {

class LoadPredefined : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        predef = dir + "/predef.dat";
    }
    void TearDown() override {
        table = PredefinedTable();
        StoreTest::TearDown();
    }
    static std::vector<Location> places(int n) {
        std::vector<Location> out;
        for (int i = 0; i < n; ++i) out.push_back(place("P" + std::to_string(i), i * 0.25f));
        return out;
    }
    static std::string records_bytes(const std::vector<Location>& rs) {
        std::string out;
        for (const Location& r : rs) out += bytes_of(&r, sizeof r);
        return out;
    }
    std::string table_bytes() const { return bytes_of(table.records(), 76u * static_cast<unsigned>(table.count())); }

    std::string predef;
    PredefinedTable table;
};

TEST_F(LoadPredefined, TakesEveryWholeRecordFromTheStartAndIgnoresTheRest) {
    const std::string three = records_bytes(places(3));
    const struct {
        const char* what;
        std::string file;
        int count;
    } cases[] = {
        {"empty file", "", 0},
        {"less than a record", three.substr(0, 75), 0},
        {"one record, no count", three.substr(0, 76), 1},
        {"whole records only", three, 3},
        {"records and their count", three + std::string("\x03\0\0\0", 4), 3},
        {"records and a partial one", three + three.substr(0, 75), 3},
    };
    for (const auto& c : cases) {
        write(predef, c.file);
        EXPECT_EQ(load_predefined(table, predef.c_str()).status, LoadStatus::read_whole) << c.what;
        EXPECT_EQ(table.count(), c.count) << c.what;
        EXPECT_EQ(table_bytes(), three.substr(0, 76u * c.count)) << c.what;
    }
}

TEST_F(LoadPredefined, MissingFileGivesAnEmptyTable) {
    EXPECT_EQ(load_predefined(table, predef.c_str()).status, LoadStatus::absent);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.records(), nullptr);
}

TEST_F(LoadPredefined, FileNotReadWholeGivesAnEmptyTableAndNothingBlocks) {
    write(predef, records_bytes(places(862)));  // two chunks
    store_testing::fail_read_at(2);
    LoadResult result = load_predefined(table, predef.c_str());
    EXPECT_EQ(result.status, LoadStatus::not_read_whole);
    EXPECT_EQ(result.error, EIO);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.records(), nullptr);

    std::filesystem::remove(predef);
    ASSERT_EQ(::mkfifo(predef.c_str(), 0644), 0);
    result = load_predefined(table, predef.c_str());
    EXPECT_EQ(result.status, LoadStatus::not_read_whole);
    EXPECT_EQ(table.count(), 0);
}

TEST_F(LoadPredefined, TakesAtMost862Records) {
    const std::vector<Location> many = places(900);
    write(predef, records_bytes(many));
    EXPECT_EQ(load_predefined(table, predef.c_str()).status, LoadStatus::read_whole);
    EXPECT_EQ(table.count(), 862);
    EXPECT_EQ(table_bytes(), records_bytes(many).substr(0, 76u * 862));
}

TEST_F(LoadPredefined, WrittenTableIsRecordsThenCountAndReadsBackWhole) {
    const std::vector<Location> five = places(5);
    ASSERT_TRUE(write_predefined(five.data(), 5, predef.c_str()).ok());
    EXPECT_EQ(read(predef), records_bytes(five) + std::string("\x05\0\0\0", 4));
    EXPECT_EQ(load_predefined(table, predef.c_str()).status, LoadStatus::read_whole);
    EXPECT_EQ(table.count(), 5);
    EXPECT_EQ(table_bytes(), records_bytes(five));
}

TEST_F(LoadPredefined, OutOfMemoryFailsWithAnEmptyTable) {
    write(predef, records_bytes(places(4)));
    ASSERT_TRUE(load_predefined(table, predef.c_str()).ok());
    alloc_testing::fail_once_at(1);
    // the old table is released
    EXPECT_EQ(load_predefined(table, predef.c_str()).status, LoadStatus::out_of_memory);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.records(), nullptr);
}

}  // namespace
}  // namespace chronomap::testing
