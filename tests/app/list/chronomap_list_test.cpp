#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/places.h"
#include "zone/location.h"

namespace chronomap {
namespace {

using testing_support::place;

// faketime preloads a library, which AddressSanitizer refuses unless told.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kFakeTime =
    "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
    "faketime '1995-07-10 14:30:20'";
#else
constexpr const char* kFakeTime = "faketime '1995-07-10 14:30:20'";
#endif

// The computer clock at 14:30:20 on Monday 10 July 1995 in the zone TZ names.
std::string at_monday_afternoon(const std::string& tz) {
    return "TZ='" + tz + "' " + kFakeTime;
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};

class ChronomapList : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/chronomap-list-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write_locations(std::int16_t use_24_hour, const std::vector<Location>& records,
                         const std::string& file = "chronomp.dat") const {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + file).parent_path());
        std::ofstream out(dir + "/" + file, std::ios::binary);
        const std::int16_t settings[2] = {0, use_24_hour};
        out.write(reinterpret_cast<const char*>(settings), sizeof settings);
        for (const Location& r : records) out.write(reinterpret_cast<const char*>(&r), sizeof r);
    }

    // Runs the tool in the folder; before is put in front of it in the shell.
    ToolRun run(const std::string& before, const std::string& args = "") const {
        return run_shell(before + " '" + CHRONOMAP_LIST_BINARY + "' " + args);
    }

    // The tool's --json output as Python's JSON parser reads it.
    ToolRun run_json(const std::string& args) const {
        const ToolRun tool = run("", "--json " + args + " >json.out");
        EXPECT_EQ(tool.status, 0) << tool.err;
        return run_shell(std::string("/usr/bin/python3 '") + CHRONOMAP_JSON_CHECK + "' <json.out");
    }

    ToolRun run_shell(const std::string& line) const {
        const std::string err_file = dir + "/stderr";
        // The stored Local records here are New York's: a computer there has
        // nothing to say about them on stderr.
        // The fits it keeps stay in the test's folder.
        const std::string command = "cd '" + dir + "' && export TZ=America/New_York XDG_CACHE_HOME='" +
                                    dir + "/cache' && " + line +
                                    " 2>'" + err_file + "'";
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
};

TEST_F(ChronomapList, PrintsTheWindowsLinesForTheWorkedExample) {
    const bool have_faketime = std::system("command -v faketime >/dev/null 2>&1") == 0;
    // Unsorted, with the Local record in the middle.
    const std::vector<Location> file = {
        place("Tokyo", 9), make_default_local(), place("Z\xFCrich", 1, kMethodEuropean),
        place("London", 0, kMethodUK), place("Adelaide", 9.5f)};
    const struct {
        std::int16_t use_24_hour;
        const char* expected;
    } cases[] = {
        {0,
         " 2:30 PM  Mon\n"
         "Adelaide\t 4:00 AM  Tue\n"
         "London\t 7:30 PM  Mon\n"
         "Tokyo\t 3:30 AM  Tue\n"
         "Z\xC3\xBCrich\t 8:30 PM  Mon\n"
         "Local TimeZone: GMT-5.00 Hrs+Daylight Savings\n"},
        {1,
         "14:30 Hrs  Mon\n"
         "Adelaide\t04:00 Hrs  Tue\n"
         "London\t19:30 Hrs  Mon\n"
         "Tokyo\t03:30 Hrs  Tue\n"
         "Z\xC3\xBCrich\t20:30 Hrs  Mon\n"
         "Local TimeZone: GMT-5.00 Hrs+Daylight Savings\n"},
    };
    for (const auto& c : cases) {
        write_locations(c.use_24_hour, file);
        // The computer clock at that moment, and the same moment asked for.
        const ToolRun at = run("", "--at '1995-07-10 14:30'");
        EXPECT_EQ(at.status, 0) << at.err;
        EXPECT_EQ(at.out, c.expected) << "24-hour: " << c.use_24_hour;
        EXPECT_EQ(at.err, "");
        if (!have_faketime) continue;
        const ToolRun now = run(kFakeTime);
        EXPECT_EQ(now.status, 0) << now.err;
        EXPECT_EQ(now.out, c.expected) << "24-hour: " << c.use_24_hour;
        EXPECT_EQ(now.err, "");
    }
    if (!have_faketime) GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
}

// A hand-made file: names with control characters, the five unassigned bytes,
// quotes and backslashes; offsets that are NaN, infinite, huge or not a
// multiple of a quarter hour.
std::vector<Location> odd_places() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    return {place("Line\nbreak", 9),         place("a\nb\tc", nan),
            place("\x1B[31mred\x1B[0m", inf), place("\x81\x8D\x8F\x90\x9D", 1e30F),
            place("Far west", -1e30F),         place("say \"hi\" \\", 5.3F),
            place("London", 0, kMethodUK),     make_default_local()};
}

TEST_F(ChronomapList, OddNamesStayOnTheirLineAndSendNoEscapes) {
    write_locations(0, odd_places());
    const ToolRun r = run("", "--at '1995-07-10 14:30'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              " 2:30 PM  Mon\n"
              "?[31mred?[0m\t 6:30 PM  Mon\n"
              "a?b?c\t 6:30 PM  Mon\n"
              "Far west\t 2:30 AM  Sat\n"
              "Line?break\t 3:30 AM  Tue\n"
              "London\t 7:30 PM  Mon\n"
              "say \"hi\" \\\t11:48 PM  Mon\n"
              "?????\t10:30 AM  Thu\n"
              "Local TimeZone: GMT-5.00 Hrs+Daylight Savings\n");
}

TEST_F(ChronomapList, JsonReadsBackWithEveryNameExactAndEveryOffsetFinite) {
    write_locations(0, odd_places());
    const ToolRun json = run_json("--at '1995-07-10 14:30'");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              " 2:30 PM  Mon\n"
              "Local TimeZone: GMT-5.00 Hrs+Daylight Savings\n"
              "<1B>[31mred<1B>[0m| 6:30 PM  Mon|0|False|1995-07-10T18:30\n"
              "a<A>b<9>c| 6:30 PM  Mon|0|False|1995-07-10T18:30\n"
              "Far west| 2:30 AM  Sat|-1e+06|False|1881-06-11T02:30\n"
              "Line<A>break| 3:30 AM  Tue|9|False|1995-07-11T03:30\n"
              "London| 7:30 PM  Mon|0|True|1995-07-10T19:30\n"
              "say \"hi\" \\|11:48 PM  Mon|5.3|False|1995-07-10T23:48\n"
              "<81><8D><8F><90><9D>|10:30 AM  Thu|1e+06|False|2109-08-08T10:30\n");

    write_locations(1, {make_default_local()});
    const ToolRun empty = run_json("--at '2026-07-10 19:30'");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "19:30 Hrs  Fri\nLocal TimeZone: GMT-5.00 Hrs+Daylight Savings\n");
}

TEST_F(ChronomapList, ReadsTheNamedFileElseHereElseTheDataFolder) {
    write_locations(0, {place("Named", 0)}, "named.dat");
    write_locations(0, {place("Here", 0)}, "work/chronomp.dat");
    write_locations(0, {place("Xdg", 0)}, "xdg/chronomap/chronomp.dat");
    write_locations(0, {place("Home", 0)}, "home/.local/share/chronomap/chronomp.dat");
    std::filesystem::create_directories(dir + "/empty");
    const struct {
        const char* before;
        const char* args;
        const char* shown;
    } cases[] = {
        {"cd work && XDG_DATA_HOME=../xdg", "--file ../named.dat", "Named"},
        {"cd work && XDG_DATA_HOME=../xdg", "", "Here"},
        {"cd empty && XDG_DATA_HOME=\"$PWD/../xdg\"", "", "Xdg"},
        {"cd empty && HOME=\"$PWD/../home\" XDG_DATA_HOME=", "", "Home"},
        {"cd empty && env -u XDG_DATA_HOME HOME=\"$PWD/../home\"", "", "Home"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.before, std::string("--at '2026-07-10 19:30' ") + c.args);
        EXPECT_EQ(r.status, 0) << c.before << ": " << r.err;
        EXPECT_NE(r.out.find(std::string("\n") + c.shown + "\t"), std::string::npos)
            << c.before << ": " << r.out;
        EXPECT_EQ(r.err, "") << c.before;
    }
}

TEST_F(ChronomapList, NoFileShowsTheDefaultsAndSaysWhereItLooked) {
    std::filesystem::create_directories(dir + "/empty");
    const struct {
        const char* before;
        const char* args;
        std::string err;
    } cases[] = {
        {"cd empty && HOME=/nowhere XDG_DATA_HOME=", "",
         "chronomap-list: neither ./chronomp.dat nor "
         "'/nowhere/.local/share/chronomap/chronomp.dat' exists; printing the defaults\n"},
        {"cd empty && XDG_DATA_HOME=/nowhere/data", "",
         "chronomap-list: neither ./chronomp.dat nor '/nowhere/data/chronomap/chronomp.dat' "
         "exists; printing the defaults\n"},
        {"", "--file missing.dat",
         "chronomap-list: there is no file 'missing.dat'; printing the defaults\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.before, std::string("--at '2026-07-10 19:30' ") + c.args);
        EXPECT_EQ(r.status, 0) << c.before;
        EXPECT_EQ(r.err, c.err);
        // The local clock line and the zone status line, with no place between.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
        EXPECT_NE(r.out.find("\nLocal TimeZone: GMT"), std::string::npos) << r.out;
    }
}

// The stored Local record is kept when the computer is elsewhere, and stderr
// says where its clock is; without one, the computer's own zone is taken.
TEST_F(ChronomapList, FollowsTheComputersZoneUnlessTheFileHoldsALocalRecord) {
    if (std::system("command -v faketime >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
    write_locations(0, {place("Tokyo", 9), make_default_local()});
    const ToolRun elsewhere = run(at_monday_afternoon("Europe/Berlin"));
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_EQ(elsewhere.out,
              " 2:30 PM  Mon\nTokyo\t 3:30 AM  Tue\nLocal TimeZone: GMT-5.00 Hrs+Daylight Savings\n");
    EXPECT_EQ(elsewhere.err,
              "chronomap-list: This computer's clock is at GMT+2.00; Edit > Local Time Zone sets "
              "where it is\n");

    write_locations(0, {place("Tokyo", 9)});
    const ToolRun own = run(at_monday_afternoon("Europe/Berlin"));
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out,
              " 2:30 PM  Mon\nTokyo\t 9:30 PM  Mon\nLocal TimeZone: GMT+1.00 Hrs+Daylight Savings\n");
    EXPECT_EQ(own.err, "");
}

TEST_F(ChronomapList, HelpExplainsAndOtherArgumentsAreAnError) {
    constexpr const char* kUsage =
        "usage: chronomap-list [--file FILE] [--json] [--at 'YYYY-MM-DD HH:MM']\n";
    const ToolRun help = run("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("chronomp.dat"), std::string::npos);

    const struct {
        const char* args;
        const char* first_line;
    } cases[] = {
        {"--list", "chronomap-list: unknown argument '--list'\n"},
        {"--help extra", "chronomap-list: unknown argument 'extra'\n"},
        {"--file", "chronomap-list: --file needs a file name\n"},
        {"--at '2026-02-30 10:00'",
         "chronomap-list: --at '2026-02-30 10:00' is not a moment 'YYYY-MM-DD HH:MM'\n"},
        {"--json --at '2026-07-10 24:00'",
         "chronomap-list: --at '2026-07-10 24:00' is not a moment 'YYYY-MM-DD HH:MM'\n"},
    };
    for (const auto& c : cases) {
        const ToolRun wrong = run("", c.args);
        EXPECT_EQ(wrong.status, 2) << c.args;
        EXPECT_EQ(wrong.out, "") << c.args;
        EXPECT_EQ(wrong.err, std::string(c.first_line) + kUsage);
    }
}

TEST_F(ChronomapList, FileNotReadWholePrintsWhatWasReadSaysWhatWasNotAndExitsOne) {
    const std::string file = dir + "/chronomp.dat";
    const struct {
        const char* what;
        int (*make)(const char*);
        const char* reason;
    } cases[] = {
        {"folder", [](const char* p) { return ::mkdir(p, 0755); }, "Is a directory"},
        // Would wait for a writer for ever if opened as a plain file.
        {"FIFO", [](const char* p) { return ::mkfifo(p, 0644); }, "Is a named pipe"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(file);
        ASSERT_EQ(c.make(file.c_str()), 0) << c.what;
        const ToolRun r = run("timeout 10");
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, std::string("chronomap-list: chronomp.dat could not be read whole: ") +
                             c.reason + "\n")
            << c.what;
        // Nothing was read: the default Local record's two lines.
        const auto newline = r.out.find('\n');
        ASSERT_NE(newline, std::string::npos) << c.what;
        EXPECT_EQ(r.out.substr(newline + 1).rfind("Local TimeZone: GMT", 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    }
}

TEST_F(ChronomapList, LoadFailureSaysSoAndExitsOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
    // A sparse file of about 800,000 records (within the bound on a list's
    // size) that 50 MB cannot hold; the program alone needs less than 20.
    { std::ofstream(dir + "/chronomp.dat"); }
    std::filesystem::resize_file(dir + "/chronomp.dat", std::uintmax_t{60} << 20);
    const ToolRun r = run("ulimit -v 50000 &&");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Insufficient memory to load all locations\n");
    EXPECT_EQ(r.out, "");
#endif
}

}  // namespace
}  // namespace chronomap
