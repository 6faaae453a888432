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
    "TZ=UTC faketime '1995-07-10 14:30:20'";
#else
constexpr const char* kFakeTime = "TZ=UTC faketime '1995-07-10 14:30:20'";
#endif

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

    void write_locations(std::int16_t use_24_hour, const std::vector<Location>& records) const {
        std::ofstream out(dir + "/chronomp.dat", std::ios::binary);
        const std::int16_t settings[2] = {0, use_24_hour};
        out.write(reinterpret_cast<const char*>(settings), sizeof settings);
        for (const Location& r : records) out.write(reinterpret_cast<const char*>(&r), sizeof r);
    }

    // Runs the tool in the folder; before is put in front of it in the shell.
    ToolRun run(const std::string& before, const std::string& args = "") const {
        const std::string err_file = dir + "/stderr";
        const std::string command = "cd '" + dir + "' && " + before + " '" +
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
};

TEST_F(ChronomapList, PrintsTheWindowsLinesForTheWorkedExample) {
    if (std::system("command -v faketime >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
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
        const ToolRun r = run(kFakeTime);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << "24-hour: " << c.use_24_hour;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ChronomapList, HelpExplainsAndOtherArgumentsAreAnError) {
    const ToolRun help = run("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: chronomap-list [--help]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("chronomp.dat"), std::string::npos);

    for (const char* args : {"--list", "x", "--help extra"}) {
        const ToolRun wrong = run("", args);
        EXPECT_EQ(wrong.status, 2) << args;
        EXPECT_EQ(wrong.out, "") << args;
        EXPECT_NE(wrong.err.find("usage: chronomap-list [--help]\n"), std::string::npos) << args;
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
    // A sparse file of about 14 million records that 200 MB cannot hold.
    { std::ofstream(dir + "/chronomp.dat"); }
    std::filesystem::resize_file(dir + "/chronomp.dat", std::uintmax_t{1} << 30);
    const ToolRun r = run("ulimit -v 200000 &&");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Insufficient memory to load all locations\n");
    EXPECT_EQ(r.out, "");
#endif
}

}  // namespace
}  // namespace chronomap
