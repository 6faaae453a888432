// The generator run on this machine's time-zone database and the shipped city
// list: every place it lists must show its zone's real clock through 2026.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "store/files.h"
#include "tests/support/skip.h"
#include "zone/clock_text.h"
#include "text/cp1252.h"
#include "zone/location.h"

namespace {

// Runs the generator as a separate process and holds what it writes against the C library's
// reading of the same zone files. The fixture gives each test a temporary directory, generate()
// fills it with a .dat table, a .txt report and a .tsv zone list under one tag, and the tests read
// those back. Records in the .dat and rows in the .tsv are paired by position, so their order and
// count have to agree.
const char* const kZoneinfo = "/usr/share/zoneinfo";

// A file that cannot be opened reads as an empty string, not as an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Row {
    std::string name, zone, status, year;
};

// Drops the first column and skips a line that does not split into exactly five. An empty last
// column is not counted by getline, so such a line has four and is skipped too.
std::vector<Row> read_rows(const std::string& path) {
    std::vector<Row> rows;
    std::istringstream in(slurp(path));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream cols(line);
        for (std::string c; std::getline(cols, c, '\t');) f.push_back(c);
        if (f.size() == 5) rows.push_back({f[1], f[2], f[3], f[4]});
    }
    return rows;
}

class SystemZoneinfo : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat st{};
        if (stat((std::string(kZoneinfo) + "/zone.tab").c_str(), &st) != 0)
            CHRONOMAP_SKIP_MISSING(kZoneinfo << " is missing (install tzdata): nothing to generate from");
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/predef-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // dir_ is still empty when SetUp stopped before making the directory.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Runs the generator; the files are named after tag.
    void generate(const std::string& tag) {
        std::string cmd = std::string("'") + CHRONOMAP_PREDEF_TOOL + "' '" + kZoneinfo +
                          "' --year 2026 --cities '" + CHRONOMAP_CITIES + "' --out '" + dir_ +
                          "/" + tag + ".dat' --report '" +
                          dir_ + "/" + tag + ".txt' --zones '" + dir_ + "/" + tag +
                          ".tsv' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string dir_;
};

// Hour, minute and weekday of t in a zone, from the C library.
struct Real {
    int hour, minute, weekday;
};

// Reads a zone's whole span in one go, so TZ is switched once per zone and not once per hour. It
// leaves the process's TZ changed; the caller has to put it back.
std::vector<Real> real_clock(const std::string& zone, std::time_t from, int hours) {
    std::string tz = std::string(":") + kZoneinfo + "/" + zone;
    setenv("TZ", tz.c_str(), 1);
    // localtime_r need not look at TZ again by itself.
    tzset();
    std::vector<Real> out(hours);
    for (int h = 0; h < hours; ++h) {
        std::time_t t = from + h * 3600;
        std::tm tm{};
        localtime_r(&t, &tm);
        out[h] = {tm.tm_hour, tm.tm_min, tm.tm_wday};
    }
    return out;
}

TEST_F(SystemZoneinfo, EveryPlaceShowsItsZonesClockThroughoutTheYear) {
    generate("table");
    chronomap::PredefinedTable table;
    ASSERT_TRUE(chronomap::load_predefined(table, (dir_ + "/table.dat").c_str()).ok());
    std::vector<Row> rows = read_rows(dir_ + "/table.tsv");
    ASSERT_GT(table.count(), 300);
    ASSERT_EQ(static_cast<std::size_t>(table.count()), rows.size());

    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; afterwards saved is only
    // tested for null.
    std::string saved_tz = saved ? saved : "";
    // Sampling at half past keeps every reading 30 minutes away from a clock change that falls on
    // a whole UTC hour.
    const std::time_t start = 1767225600 + 1800;  // 2026-01-01 00:30 UTC
    const int hours = 365 * 24;
    std::map<std::string, std::vector<Real>> real;
    for (const Row& r : rows)
        if (!real.count(r.zone)) real[r.zone] = real_clock(r.zone, start, hours);
    // An empty TZ means UTC while an unset one means the system's zone, so the two are restored
    // differently.
    if (saved)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    chronomap::Location local = chronomap::make_blank();
    local.is_local = 1;
    std::vector<int> wrong(rows.size(), 0);
    std::vector<std::string> first_wrong(rows.size());
    for (int h = 0; h < hours; ++h) {
        std::time_t t = start + h * 3600;
        std::tm u{};
        gmtime_r(&t, &u);
        // tm_year counts from 1900; the month stays zero-based.
        const chronomap::ClockReading reading{u.tm_year + 1900, u.tm_mon, u.tm_mday,
                                              u.tm_hour, u.tm_min, u.tm_sec};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            char got[chronomap::kClockTextSize];
            chronomap::clock_text(table.records()[i], local, 1, reading, got, sizeof got);
            const Real& want = real[rows[i].zone][h];
            char expected[32];
            std::snprintf(expected, sizeof expected, "%02d:%02d Hrs  %s", want.hour, want.minute,
                          chronomap::kWeekdayNames[want.weekday]);
            // The count goes up only on a mismatch, and the text is kept only when it was still 0,
            // so the first wrong hour is the one reported.
            if (std::strcmp(got, expected) != 0 && wrong[i]++ == 0) {
                char when[32];
                std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &u);
                first_wrong[i] = std::string(when) + ": " + got + " instead of " + expected;
            }
        }
    }

    int checked = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(chronomap::cp1252_to_utf8(table.records()[i].name), r.name);
        // Such a row is excused from the clock check, though its name has been checked above.
        if (r.status == "approximated" && r.year == "wrong") continue;
        ++checked;
        // The allowance is for the whole year: a daylight-saving record passes with 8 wrong hours
        // of 8760 and fails with 9; others may have none.
        int allowed = table.records()[i].observes_dst ? 8 : 0;
        EXPECT_LE(wrong[i], allowed) << r.name << " (" << r.zone << "), first at " << first_wrong[i];
    }
    // Keeps the test from passing because most rows were excused.
    EXPECT_GT(checked, 300);
}

TEST_F(SystemZoneinfo, SameDatabaseGivesSameBytes) {
    generate("one");
    generate("two");
    EXPECT_EQ(slurp(dir_ + "/one.dat"), slurp(dir_ + "/two.dat"));
    EXPECT_EQ(slurp(dir_ + "/one.txt"), slurp(dir_ + "/two.txt"));
}

TEST_F(SystemZoneinfo, ZonesTheTableCannotHoldAreReportedNotListed) {
    generate("table");
    std::string report = slurp(dir_ + "/table.txt");
    std::vector<Row> rows = read_rows(dir_ + "/table.tsv");
    // Whatever a release says of each zone (Casablanca's rules, for one,
    // change from release to release), a zone left out is listed nowhere.
    std::vector<std::string> left_out;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (const auto at = line.find(": left out: "); at != std::string::npos)
            left_out.push_back(line.substr(0, at));
    for (const std::string& zone : left_out)
        for (const Row& r : rows) EXPECT_NE(r.zone, zone) << r.name;
    // What holds in every release: a half-hour and a two-hour daylight saving.
    for (const char* zone : {"Australia/Lord_Howe", "Antarctica/Troll"})
        EXPECT_NE(std::find(left_out.begin(), left_out.end(), zone), left_out.end()) << zone;
    EXPECT_NE(report.find("Africa/Casablanca: "), std::string::npos) << "every zone is reported";
}

}  // namespace
