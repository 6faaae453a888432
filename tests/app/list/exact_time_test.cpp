// chronomap-list shows a place that stands for a zone at the zone's exact
// time, from a fixture zoneinfo and index of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tzdb/tzif_builder.h"
#include "tzdb/fit.h"
#include "tzdb/name_index.h"
#include "zone/location.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;

class ExactList : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v faketime >/dev/null 2>&1") != 0) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::strcmp(ci, "true") == 0) FAIL() << "faketime is not installed";
            GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
        }
        char folder[] = "/tmp/chronomap-exact-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir_ = folder;
        zone("America/New_York", "EST5EDT,M3.2.0,M11.1.0", -5 * 3600);
        zone("Europe/London", "GMT0BST,M3.5.0/1,M10.5.0", 0);
        stamp("2026a");
        fs::create_directories(dir_ + "/work");
        ASSERT_TRUE(tzdb::write_name_index(dir_ + "/work/" + tzdb::kNameIndexFile,
                                           {{"London", "Europe/London"}, {"New York", "America/New_York"}}));
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // One transition in 1970 to standard time: the C library reads the rule
    // only after the last one.
    void zone(const std::string& name, const std::string& footer, std::int32_t standard) const {
        fs::create_directories(fs::path(dir_ + "/zoneinfo/" + name).parent_path());
        std::ofstream(dir_ + "/zoneinfo/" + name, std::ios::binary)
            << tzdb::testing::tzif(footer, {{standard, false}}, {{0, 0}});
    }
    // A new tzdata release, as the package installs one.
    void stamp(const std::string& version) const {
        fs::remove(dir_ + "/zoneinfo/tzdata.zi");
        std::ofstream(dir_ + "/zoneinfo/tzdata.zi") << "# version " << version << "\n";
    }
    Location fit(const std::string& zone_name, const char* name) const {
        std::ifstream in(dir_ + "/zoneinfo/" + zone_name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        Location record = tzdb::fit_record(*tzdb::parse_tzif(bytes).data, 2026).record;
        std::strncpy(record.name, name, kNameMaxChars);
        record.is_local = std::strcmp(name, "Local") == 0 ? 1 : 0;
        return record;
    }
    void write_places(const std::vector<Location>& records) const {
        std::ofstream out(dir_ + "/work/chronomp.dat", std::ios::binary);
        const std::int16_t settings[2] = {0, 0};
        out.write(reinterpret_cast<const char*>(settings), sizeof settings);
        for (const Location& r : records) out.write(reinterpret_cast<const char*>(&r), sizeof r);
    }
    // The tool at a computer clock reading in New York. Files keep their
    // times (faketime would move them with the clock, and the kept fits are
    // stamped with the zone files' times).
    std::string run(const std::string& at, const std::string& args = "") const {
        const std::string command = "cd '" + dir_ + "/work' && NO_FAKE_STAT=1 TZDIR='" + dir_ + "/zoneinfo' TZ=America/New_York XDG_CACHE_HOME='" +
                                    dir_ + "/cache' XDG_CONFIG_HOME='" + dir_ + "/config' faketime '" + at + "' '" + CHRONOMAP_LIST_BINARY + "' " + args +
                                    " 2>/dev/null";
        std::string out;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return out;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0);
        return out;
    }

    std::string dir_;
};

// 00:30 UTC on 29 March 2026: London's clocks go forward at 01:00 UTC, the
// record's window opens at its midnight.
constexpr const char* kBeforeLondonChange = "2026-03-28 20:30:00";

TEST_F(ExactList, APlaceInStepShowsItsZonesHourWhereTheRecordWouldBeAnHourOn) {
    write_places({fit("America/New_York", "Local"), fit("Europe/London", "London"),
                  fit("Europe/London", "Atlantis")});
    const std::string expected =
        " 8:30 PM  Sat\n"
        "Atlantis\t 1:30 AM  Sun\n"
        "London\t12:30 AM  Sun\n"
        "Local TimeZone: GMT-5.00 Hrs+Daylight Savings\n";
    EXPECT_EQ(run(kBeforeLondonChange), expected);
    ASSERT_TRUE(fs::exists(dir_ + "/cache/chronomap/fits"));
    // With the release unchanged, the kept fits and times are all a run reads.
    std::ofstream(dir_ + "/zoneinfo/Europe/London", std::ios::binary | std::ios::trunc) << "unread";
    EXPECT_EQ(run(kBeforeLondonChange), expected);
    // An hour on, past the change that ended the offset kept: from the kept times.
    EXPECT_NE(run("2026-03-28 21:30:00").find("London\t 2:30 AM  Sun\n"), std::string::npos);
    EXPECT_EQ(run(kBeforeLondonChange), expected);
    zone("Europe/London", "GMT0BST,M3.5.0/1,M10.5.0", 0);
    std::ofstream(dir_ + "/cache/chronomap/fits", std::ios::binary | std::ios::trunc) << "CZKF\x02garbage";
    EXPECT_EQ(run(kBeforeLondonChange), expected);  // a damaged file is made anew

    const std::string json = run(kBeforeLondonChange, "--json");
    EXPECT_NE(json.find("{\"name\": \"London\", \"clock\": \"12:30 AM  Sun\", \"gmt_offset_hours\": 0, "
                        "\"daylight_saving\": false, \"wall_time\": \"2026-03-29T00:30\", "
                        "\"utc_offset_hours\": 0, \"wall_time_offset\": \"+00:00\"}"),
              std::string::npos)
        << json;
}

TEST_F(ExactList, ANewTzdataIsTakenAtOnceDespiteTheKeptFits) {
    write_places({fit("America/New_York", "Local"), fit("Europe/London", "London")});
    EXPECT_NE(run(kBeforeLondonChange).find("London\t12:30 AM  Sun\n"), std::string::npos);
    // London drops daylight saving: the record, copied under the old rules,
    // is no fit of the new ones and is the user's own again.
    zone("Europe/London", "GMT0", 0);
    stamp("2026b");
    EXPECT_NE(run(kBeforeLondonChange).find("London\t 1:30 AM  Sun\n"), std::string::npos);
}

}  // namespace
}  // namespace chronomap
