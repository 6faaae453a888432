#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "tests/support/locations_file.h"
#include "tests/support/places.h"
#include "tests/support/skip.h"
#include "tests/tzdb/tzif_builder.h"
#include "tzdb/computer_zone.h"
#include "tzdb/zone_memory.h"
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
        testing_support::write_locations_file(dir + "/" + file, {0, use_24_hour}, records);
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
        // What the user's own zone memory and kept fits hold stays out of it.
        const std::string command = "cd '" + dir + "' && export TZ=America/New_York XDG_CONFIG_HOME='" +
                                    dir + "/config' XDG_CACHE_HOME='" + dir + "/cache' XDG_RUNTIME_DIR='" +
                                    dir + "' && " + line +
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
    if (!have_faketime) CHRONOMAP_SKIP_MISSING("faketime is not installed (Debian package faketime)");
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
              "moment 1995-07-10T14:30 in Local, exact\n"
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
    EXPECT_EQ(empty.out, "moment 2026-07-10T19:30 in Local, exact\n19:30 Hrs  Fri\nLocal TimeZone: GMT-5.00 Hrs+Daylight Savings\n");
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

// A stored Local record of another zone gives way to the computer's, and
// stderr says which record was set aside; without one, the computer's own
// zone is taken.
TEST_F(ChronomapList, FollowsTheComputersZoneSettingAsideALocalRecordOfAnother) {
    if (std::system("command -v faketime >/dev/null 2>&1") != 0)
        CHRONOMAP_SKIP_MISSING("faketime is not installed (Debian package faketime)");
    write_locations(0, {place("Tokyo", 9), make_default_local()});
    const ToolRun elsewhere = run(at_monday_afternoon("Europe/Berlin"));
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_EQ(elsewhere.out,
              " 2:30 PM  Mon\nTokyo\t 9:30 PM  Mon\nLocal TimeZone: GMT+1.00 Hrs+Daylight Savings\n");
    EXPECT_EQ(elsewhere.err,
              "chronomap-list: the Local record at GMT-5.00 is set aside, as this computer's clock "
              "follows GMT+1.00 (Europe/Berlin) and places would be shown 6 hours off; Chronomap "
              "asks which to keep\n");

    write_locations(0, {place("Tokyo", 9)});
    const ToolRun own = run(at_monday_afternoon("Europe/Berlin"));
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out,
              " 2:30 PM  Mon\nTokyo\t 9:30 PM  Mon\nLocal TimeZone: GMT+1.00 Hrs+Daylight Savings\n");
    EXPECT_EQ(own.err, "");
}

TEST_F(ChronomapList, HelpExplainsAndOtherArgumentsAreAnError) {
    constexpr const char* kUsage =
        "usage: chronomap-list [--file FILE] [--json] [--at MOMENT [--in PLACE]] [--hours N]\n";
    constexpr const char* kMoment =
        "'HH:MM', 'YYYY-MM-DD HH:MM' or 'DAY HH:MM' (DAY today, tomorrow or a weekday)\n";
    const ToolRun help = run("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("chronomp.dat"), std::string::npos);

    const struct {
        const char* args;
        std::string first_line;
    } cases[] = {
        {"--list", "chronomap-list: unknown argument '--list'\n"},
        {"--help extra", "chronomap-list: unknown argument 'extra'\n"},
        {"--file", "chronomap-list: --file needs a file name\n"},
        {"--at '2026-02-30 10:00'",
         std::string("chronomap-list: --at '2026-02-30 10:00' is not a moment ") + kMoment},
        {"--json --at '2026-07-10 24:00'",
         std::string("chronomap-list: --at '2026-07-10 24:00' is not a moment ") + kMoment},
    };
    for (const auto& c : cases) {
        const ToolRun wrong = run("", c.args);
        EXPECT_EQ(wrong.status, 2) << c.args;
        EXPECT_EQ(wrong.out, "") << c.args;
        EXPECT_EQ(wrong.err, c.first_line + kUsage);
    }
}

// Berlin's computer with a team in Bangalore, San Francisco and Sao Paulo, and
// a zoneinfo of two zones on today's rules, so no tzdata release changes it.
class ChronomapListPlan : public ChronomapList {
protected:
    void SetUp() override {
        ChronomapList::SetUp();
        Location berlin = place("Local", 1.0f, kMethodEuropean);
        berlin.is_local = 1;
        write_locations(0, {berlin, place("Bangalore", 5.5f),
                            place("San Francisco", -8.0f, kMethodNorthAmerican),
                            place("S\xE3o Paulo", -3.0f)});
        std::filesystem::create_directories(dir + "/zones/Europe");
        std::filesystem::create_directories(dir + "/zones/America");
        // One transition in 1970: the C library reads the rule only after the last one.
        std::ofstream(dir + "/zones/Europe/Berlin", std::ios::binary)
            << tzdb::testing::tzif("CET-1CEST,M3.5.0,M10.5.0/3", {{3600, false}}, {{0, 0}});
        std::ofstream(dir + "/zones/America/Los_Angeles", std::ios::binary)
            << tzdb::testing::tzif("PST8PDT,M3.2.0,M11.1.0", {{-8 * 3600, false}}, {{0, 0}});
        // A gazetteer place named as a listed one must not win over it; one
        // whose zone the zoneinfo lacks is no place to plan in.
        std::ofstream(dir + "/gazetteer.tsv", std::ios::binary)
            << "Mountain View\tMountain View\t\tCalifornia\tUnited States\tUS\t"
               "America/Los_Angeles\t82376\tcity\n"
               "San Francisco\tSan Francisco\t\tBerlin\tGermany\tDE\tEurope/Berlin\t900000\tcity\n"
               "Lyon\tLyon\t\tFrance\tFrance\tFR\tEurope/Paris\t472317\tcity\n";
    }
    // Friday 25 December 2026, noon in Berlin.
    ToolRun plan(const std::string& args, bool fixed_clock = false) const {
        std::string before =
            "TZDIR='" + dir + "/zones' CHRONOMAP_GAZETTEER='" + dir + "/gazetteer.tsv' TZ=Europe/Berlin";
        if (fixed_clock) before += " faketime '2026-12-25 12:00:00'";
        return run(before, args);
    }
};

constexpr const char* kTeamAtNineInSanFrancisco =
    " 6:00 PM  Mon\n"
    "Bangalore\t10:30 PM  Mon\n"
    "San Francisco\t 9:00 AM  Mon\n"
    "S\xC3\xA3o Paulo\t 2:00 PM  Mon\n"
    "Local TimeZone: GMT+1.00 Hrs\n";

TEST_F(ChronomapListPlan, NineOClockInSanFranciscoForEachOfTheTeam) {
    const struct {
        const char* args;
        bool fixed_clock;
    } cases[] = {
        {"--in 'San Francisco' --at '2026-12-28 9:00'", false},
        {"--in san --at '2026-12-28 09:00'", false},  // as the type-ahead box finds it
        {"--in America/Los_Angeles --at '2026-12-28 9:00'", false},
        {"--in 'mountain view' --at '2026-12-28 9:00'", false},  // as the Location dialog finds it
        {"--at '2026-12-28 18:00'", false},  // the computer's own clock
        {"--in 'San Francisco' --at 'Monday 9:00'", true},
        {"--in 'San Francisco' --at 'mon 9:00'", true},
        {"--at 'Mon 18:00'", true},
    };
    const bool have_faketime = std::system("command -v faketime >/dev/null 2>&1") == 0;
    for (const auto& c : cases) {
        if (c.fixed_clock && !have_faketime) continue;
        const ToolRun got = plan(c.args, c.fixed_clock);
        EXPECT_EQ(got.status, 0) << c.args << "\n" << got.err;
        EXPECT_EQ(got.out, kTeamAtNineInSanFrancisco) << c.args;
        EXPECT_EQ(got.err, "") << c.args;
    }
    const ToolRun sao_paulo = plan("--in 'S\xC3\xA3o' --at '2026-12-28 14:00'");
    EXPECT_EQ(sao_paulo.out, kTeamAtNineInSanFrancisco);
    if (!have_faketime) {
        if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true")
            FAIL() << "faketime is not installed (Debian package faketime)";
        GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
    }
}

TEST_F(ChronomapListPlan, ATimeSkippedOrShownTwiceIsTakenAsStatedAndSaidSo) {
    // Berlin's clock tells the instant: an hour later would be the other reading.
    const struct {
        const char* args;
        const char* berlin;
        const char* note;
    } cases[] = {
        {"--in America/Los_Angeles --at '2027-03-14 2:30'", "11:30 AM  Sun",
         "chronomap-list: 02:30 on Sun 14 Mar 2027 is skipped in America/Los_Angeles; taken as "
         "03:30\n"},
        {"--in America/Los_Angeles --at '2026-11-01 1:30'", " 9:30 AM  Sun",
         "chronomap-list: 01:30 on Sun 1 Nov 2026 comes twice in America/Los_Angeles; taken the "
         "first time\n"},
        // Far past this year the zone's rule still holds: PDT, not PST.
        {"--in America/Los_Angeles --at '2040-07-02 9:00'", " 6:00 PM  Mon", ""},
        // The listed record changes at its 00:00.
        {"--in 'San Francisco' --at '2027-03-14 0:30'", " 9:30 AM  Sun",
         "chronomap-list: 00:30 on Sun 14 Mar 2027 is skipped in San Francisco; taken as 01:30\n"},
    };
    for (const auto& c : cases) {
        const ToolRun got = plan(c.args);
        EXPECT_EQ(got.status, 0) << c.args;
        EXPECT_EQ(got.out.substr(0, got.out.find('\n')), c.berlin) << c.args;
        EXPECT_EQ(got.err, c.note) << c.args;
    }
    const ToolRun json = plan("--json --in America/Los_Angeles --at '2027-03-14 2:30'");
    EXPECT_NE(json.out.find("\"moment\": {\"wall_time\": \"2027-03-14T02:30\", \"in\": "
                            "\"America/Los_Angeles\", \"fit\": \"skipped\"},\n"),
              std::string::npos)
        << json.out;
}

TEST_F(ChronomapListPlan, AGridMarksEachPlacesWorkingHours) {
    const ToolRun grid = plan("--in 'San Francisco' --at '2026-12-28 7:00' --hours 3");
    EXPECT_EQ(grid.status, 0) << grid.err;
    EXPECT_EQ(grid.out,
              "Local            Bangalore        San Francisco    S\xC3\xA3o Paulo\n"
              " 4:00 PM  Mon *   8:30 PM  Mon ~   7:00 AM  Mon ~  12:00 PM  Mon *\n"
              " 5:00 PM  Mon *   9:30 PM  Mon ~   8:00 AM  Mon *   1:00 PM  Mon *\n"
              " 6:00 PM  Mon ~  10:30 PM  Mon     9:00 AM  Mon *   2:00 PM  Mon *\n"
              "* working hours (08:00 to 18:00)  ~ the hour before and the four after  "
              "unmarked: night\n");

    const ToolRun json = run_shell(
        "TZDIR='" + dir + "/zones' TZ=Europe/Berlin '" + CHRONOMAP_LIST_BINARY +
        "' --json --in 'San Francisco' --at '2026-12-28 7:00' --hours 2 | /usr/bin/python3 -c '"
        "import json, sys\n"
        "doc = json.load(sys.stdin)\n"
        "print(doc[\"moment\"][\"fit\"])\n"
        "for h in doc[\"hours\"]:\n"
        "    print(h[\"local_wall_time\"], h[\"local_day_part\"], *[p[\"wall_time\"] + \" \" +"
        " p[\"wall_time_offset\"] + \" \" + p[\"day_part\"] for p in h[\"places\"]])\n"
        "'");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              "exact\n"
              "2026-12-28T16:00 working 2026-12-28T20:30 +05:30 fringe 2026-12-28T07:00 -08:00 "
              "fringe 2026-12-28T12:00 -03:00 working\n"
              "2026-12-28T17:00 working 2026-12-28T21:30 +05:30 fringe 2026-12-28T08:00 -08:00 "
              "working 2026-12-28T13:00 -03:00 working\n");
}

TEST_F(ChronomapListPlan, AnUnknownPlaceIsAUsageErrorThatNamesWhatIsTaken) {
    for (const char* in : {"Atlantis", "Lyon", "../../etc/passwd", "/etc/localtime"}) {
        const ToolRun got = plan(std::string("--at 9:00 --in '") + in + "'");
        EXPECT_EQ(got.status, 2) << in;
        EXPECT_EQ(got.out, "") << in;
        EXPECT_EQ(got.err, std::string("chronomap-list: --in '") + in +
                               "' is no listed place, no place Chronomap knows and no zone "
                               "name such as America/Los_Angeles\nusage: chronomap-list [--file FILE] [--json] "
                               "[--at MOMENT [--in PLACE]] [--hours N]\n")
            << in;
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

// The list is read from a mapping of its file. One cut short or written in
// place by another program while the output waits on a full pipe gives zeros
// or new bytes past that point, never a SIGBUS: the run says so and exits 1.
TEST_F(ChronomapList, AFileCutOrWrittenWhileTheOutputWaitsIsToldAndExitsOne) {
    std::vector<Location> places;
    for (int i = 0; i < 862; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Place %03d", i);
        places.push_back(place(name, -5.0f));
    }
    const std::string file = dir + "/chronomp.dat";
    const struct {
        const char* what;
        void (*change)(const std::string& file);
        const char* said;
    } cases[] = {
        {"cut", [](const std::string& f) { std::filesystem::resize_file(f, 4); },  // the settings alone
         "it was cut short while it was read"},
        {"written",
         [](const std::string& f) {
             const int writer = ::open(f.c_str(), O_WRONLY | O_CLOEXEC);
             const std::string other(32 * 1024, 'x');
             EXPECT_EQ(::pwrite(writer, other.data(), other.size(), 16 * 1024), static_cast<ssize_t>(other.size()));
             ::close(writer);
         },
         "it was changed while it was read"},
    };
    for (const auto& c : cases) {
        write_locations(0, places);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        // A page of pipe: the run blocks with most of its places still to print.
        ASSERT_GE(::fcntl(out[1], F_SETPIPE_SZ, 4096), 4096);
        const std::string err_file = dir + "/stderr";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::setenv("TZ", "America/New_York", 1);
            ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            ::execl(CHRONOMAP_LIST_BINARY, CHRONOMAP_LIST_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        pollfd readable{out[0], POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 10000), 1) << c.what;
        c.change(file);
        std::string printed;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            printed.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.what << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
        std::ifstream in(err_file, std::ios::binary);
        const std::string err{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(err.find(std::string("chronomap-list: chronomp.dat could not be read whole: ") + c.said + "\n"),
                  std::string::npos)
            << c.what << ": " << err;
        // What was printed before is the list's own.
        EXPECT_EQ(printed.find("Place 000\t"), printed.find('\n') + 1) << c.what << ": " << printed.substr(0, 200);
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

// Berlin's record as a first start there fits it, and Tokyo.
Location write_berlin_file(const std::string& dir) {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const Location berlin = tzdb::make_computer_local(tzdb::ZoneSources::from_environment(),
                                                      ClockReading{2026, 0, 15, 12, 0, 0})
                                .record;
    ::unsetenv("TZ");
    ::tzset();
    std::ofstream out(dir + "/chronomp.dat", std::ios::binary);
    const std::int16_t settings[2] = {0, 0};
    out.write(reinterpret_cast<const char*>(settings), sizeof settings);
    const Location tokyo = place("Tokyo", 9);
    out.write(reinterpret_cast<const char*>(&tokyo), sizeof tokyo);
    out.write(reinterpret_cast<const char*>(&berlin), sizeof berlin);
    return berlin;
}

// 05:16 in Los Angeles on Thursday 15 January 2026 is 22:16 in Tokyo.
constexpr const char* kAtLosAngelesMorning = "--at '2026-01-15 05:16'";

TEST_F(ChronomapList, ARecordTheWindowWouldAskAboutGivesWayToTheComputersZoneWithAWord) {
    write_berlin_file(dir);
    const ToolRun moved = run("TZ=America/Los_Angeles", kAtLosAngelesMorning);
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_NE(moved.out.find("Tokyo\t10:16 PM  Thu\n"), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("Local TimeZone: GMT-8.00 Hrs\n"), std::string::npos) << moved.out;
    EXPECT_NE(moved.err.find("chronomap-list: the Local record at GMT+1.00 is set aside, as this "
                             "computer's clock follows GMT-8.00 (America/Los_Angeles)"),
              std::string::npos)
        << moved.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/config")) << "the list writes no memory";

    // At home it agrees: nothing to say.
    const ToolRun home = run("TZ=Europe/Berlin");
    EXPECT_EQ(home.status, 0);
    EXPECT_EQ(home.err, "");
}

TEST_F(ChronomapList, ARecordTheUserKeptInThisZoneIsShownAsItIs) {
    tzdb::ZoneMemory memory;
    memory.keep(write_berlin_file(dir), "TZ=America/Los_Angeles");
    ASSERT_EQ(tzdb::write_zone_memory(dir + "/config/chronomap/local-zone", memory), 0);
    const ToolRun kept = run("TZ=America/Los_Angeles", kAtLosAngelesMorning);
    EXPECT_EQ(kept.status, 0);
    // 05:16 in Berlin is 13:16 in Tokyo.
    EXPECT_NE(kept.out.find("Tokyo\t 1:16 PM  Thu\n"), std::string::npos) << kept.out;
    EXPECT_EQ(kept.err.find("set aside"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("Edit > Local Time Zone"), std::string::npos) << kept.err;
}

TEST_F(ChronomapList, AZoneThatIsANamedPipeGivesUtcAndSaysSoInsteadOfHanging) {
    write_berlin_file(dir);
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // timeout: a stalled C library must not stall the test.
    const ToolRun piped = run_shell("TZ=':" + fifo + "' timeout 20 '" + CHRONOMAP_LIST_BINARY + "'");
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
