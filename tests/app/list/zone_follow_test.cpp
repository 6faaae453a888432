// chronomap-list shows what the window would show of a Local record the
// computer's zone disagrees with, and says what it set aside.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/places.h"
#include "tzdb/computer_zone.h"
#include "tzdb/zone_memory.h"
#include "zone/location.h"

namespace chronomap {
namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

class ListFollowsTheZone : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/chronomap-list-zone-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Berlin's record as a first start there fits it, and Tokyo.
    void write_berlin_file() const {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        berlin = tzdb::make_computer_local(tzdb::ZoneSources::from_environment(),
                                           ClockReading{2026, 0, 15, 12, 0, 0})
                     .record;
        ::unsetenv("TZ");
        ::tzset();
        std::ofstream out(dir + "/chronomp.dat", std::ios::binary);
        const std::int16_t settings[2] = {0, 0};
        out.write(reinterpret_cast<const char*>(settings), sizeof settings);
        const Location tokyo = testing_support::place("Tokyo", 9);
        out.write(reinterpret_cast<const char*>(&tokyo), sizeof tokyo);
        out.write(reinterpret_cast<const char*>(&berlin), sizeof berlin);
    }

    std::string memory_path() const { return dir + "/config/chronomap/local-zone"; }

    ToolRun run(const std::string& tz, const std::string& args) const {
        const std::string err_file = dir + "/stderr";
        // timeout: a zone source that stalls the C library must not stall the test.
        const std::string command = "cd '" + dir + "' && XDG_CONFIG_HOME='" + dir +
                                    "/config' TZ='" + tz + "' timeout 20 '" +
                                    CHRONOMAP_LIST_BINARY + "' " + args + " 2>'" + err_file + "'";
        ToolRun result;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
        const int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(err_file, std::ios::binary);
        result.err.assign(std::istreambuf_iterator<char>(in), {});
        return result;
    }

    std::string dir;
    mutable Location berlin{};
};

// 05:16 in Los Angeles on Thursday 15 January 2026 is 22:16 in Tokyo.
constexpr const char* kAtLosAngelesMorning = "--at '2026-01-15 05:16'";

TEST_F(ListFollowsTheZone, ARecordTheWindowWouldAskAboutGivesWayToTheComputersZoneWithAWord) {
    write_berlin_file();
    const ToolRun moved = run("America/Los_Angeles", kAtLosAngelesMorning);
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_NE(moved.out.find("Tokyo\t10:16 PM  Thu\n"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("Local TimeZone: GMT-8.00 Hrs\n"), std::string::npos)
        << moved.out;
    EXPECT_NE(moved.err.find("chronomap-list: the Local record at GMT+1.00 is set aside, as this "
                             "computer's clock follows GMT-8.00 (America/Los_Angeles)"),
              std::string::npos)
        << moved.err;
    EXPECT_FALSE(std::filesystem::exists(memory_path())) << "the list writes no memory";

    // At home it agrees: nothing to say.
    const ToolRun home = run("Europe/Berlin", "");
    EXPECT_EQ(home.status, 0);
    EXPECT_EQ(home.err, "");
}

TEST_F(ListFollowsTheZone, ARecordTheUserKeptInThisZoneIsShownAsItIs) {
    write_berlin_file();
    tzdb::ZoneMemory memory;
    memory.keep(berlin, "TZ=America/Los_Angeles");
    ASSERT_EQ(tzdb::write_zone_memory(memory_path(), memory), 0);
    const ToolRun kept = run("America/Los_Angeles", kAtLosAngelesMorning);
    EXPECT_EQ(kept.status, 0);
    // 05:16 in Berlin is 13:16 in Tokyo.
    EXPECT_NE(kept.out.find("Tokyo\t 1:16 PM  Thu\n"), std::string::npos) << kept.out;
    EXPECT_EQ(kept.err.find("set aside"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("Edit > Local Time Zone"), std::string::npos) << kept.err;
}

TEST_F(ListFollowsTheZone, AZoneThatIsANamedPipeGivesUtcAndSaysSoInsteadOfHanging) {
    write_berlin_file();
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun piped = run(":" + fifo, "");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.err.find("chronomap-list: this computer's zone is not followed: TZ names " + fifo +
                             ", which is a named pipe, not a zone file; the clocks show UTC"),
              std::string::npos)
        << piped.err;
    EXPECT_EQ(piped.err.find("set aside"), std::string::npos) << "the record is not questioned";
    EXPECT_NE(piped.out.find("Local TimeZone: GMT+1.00"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace chronomap
