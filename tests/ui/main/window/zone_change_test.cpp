// The computer's zone changed under the running window, as a desktop changes
// it: a new /etc/localtime link renamed over the old one. The test runs itself
// again in a mount namespace with a tmpfs over /etc, so the machine's own
// /etc is never touched.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "tests/tzdb/scoped_tz.h"
#include "tests/ui/main/window/window_fixture.h"
#include "tzdb/local_follow_testing.h"
#include "ui/main/list_model.h"

namespace chronomap::testing {
namespace {

constexpr const char* kInside = "CHRONOMAP_ZONE_NAMESPACE";

// Copies /etc into a tmpfs mounted over it, then points localtime at Berlin.
constexpr const char* kSetUp =
    "set -e; stage=$(mktemp -d); cp -a /etc/. \"$stage\"/ 2>/dev/null || true; "
    "mount -t tmpfs tmpfs /etc; cp -a \"$stage\"/. /etc/ 2>/dev/null || true; "
    "ln -sfn /usr/share/zoneinfo/Europe/Berlin /etc/localtime; exec \"$@\"";

bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// The window's clock text for the C library's local time now, 12-hour form.
std::string c_clock_now() {
    return tzdb::testing::clock_text_of(tzdb::testing::c_local_time(std::time(nullptr)));
}

void replace_localtime(const std::string& with_link_to) {
    ::unlink("/etc/localtime.new");
    ASSERT_EQ(::symlink(with_link_to.c_str(), "/etc/localtime.new"), 0);
    ASSERT_EQ(::rename("/etc/localtime.new", "/etc/localtime"), 0);
}

class ZoneChange : public WindowTest {};

TEST_F(ZoneChange, ANewLocaltimeLinkIsFollowedAtOnceAndANamedPipeGivesUtcWithoutAStall) {
    if (std::getenv(kInside) == nullptr) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string test = "--gtest_filter=ZoneChange.*";
        const std::string inner = std::string("env -u TZ ") + kInside + "=1 XDG_CONFIG_HOME='" +
                                  QDir::currentPath().toStdString() + "/config' ";
        for (const char* unshare : {"unshare -m", "unshare -rm"}) {
            const std::string command = std::string(unshare) + " true 2>/dev/null";
            if (std::system(command.c_str()) != 0) continue;
            const std::string run = inner + unshare + " sh -c '" + kSetUp + "' sh '" + self + "' " + test +
                                    " >'" + QDir::currentPath().toStdString() + "/inside.log' 2>&1";
            const int status = std::system(run.c_str());
            std::ifstream log(QDir::currentPath().toStdString() + "/inside.log");
            const std::string said((std::istreambuf_iterator<char>(log)), {});
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
            EXPECT_EQ(said.find("[  SKIPPED ]"), std::string::npos) << said;
            return;
        }
        if (under_ci()) FAIL() << "mount namespaces are not allowed here (unshare -m, unshare -rm)";
        GTEST_SKIP() << "mount namespaces are not allowed here (unshare -m, unshare -rm)";
    }

    // Inside: TZ unset, the real clock and zone, /etc/localtime a link to Berlin.
    set_clock_source(nullptr);
    tzdb::set_default_local_source(nullptr);
    tzdb::set_computer_zone_source(nullptr);
    ::tzset();
    {
        std::ofstream out(kLocationsFile, std::ios::binary | std::ios::trunc);
        const Settings settings{};
        out.write(reinterpret_cast<const char*>(&settings), sizeof settings);
        const Location tokyo = place("Tokyo", 9.0f);
        out.write(reinterpret_cast<const char*>(&tokyo), sizeof tokyo);
    }
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(window->local_record().gmt_offset, 1.0f) << "a first start in Berlin";

    replace_localtime("/usr/share/zoneinfo/America/Los_Angeles");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->local_record().gmt_offset == -8.0f; })) << window->local_record().gmt_offset;
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(status_line()->text().startsWith("Local TimeZone: GMT-8.00 Hrs"))
        << status_line()->text().toStdString();
    // The clock source reads the new zone: the minute may turn between.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock_line()->text().toStdString() == c_clock_now(); })) << clock_line()->text().toStdString() << " at " << c_clock_now();

    ::unlink("/etc/localtime.new");
    ASSERT_EQ(::mkfifo("/etc/localtime.new", 0644), 0);
    ASSERT_EQ(::rename("/etc/localtime.new", "/etc/localtime"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status_line()->toolTip().contains("named pipe"); }))
        << status_line()->toolTip().toStdString();
    EXPECT_EQ(window->local_record().gmt_offset, -8.0f) << "nothing follows an unreadable zone";
    EXPECT_STREQ(std::getenv("TZ"), "UTC0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock_line()->text().toStdString() == c_clock_now(); })) << clock_line()->text().toStdString() << " at " << c_clock_now();

    // Back to a zone file: the C library reads /etc/localtime again.
    replace_localtime("/usr/share/zoneinfo/America/Los_Angeles");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::getenv("TZ") == nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status_line()->toolTip().isEmpty(); }))
        << status_line()->toolTip().toStdString();
}

}  // namespace
}  // namespace chronomap::testing
