// The window's Local record follows the computer's zone: at start, while it
// runs, and when the user sets it by hand. Zones from the system's tzdata are
// ones every release agrees on in 2026 (Berlin, Los Angeles, Tokyo, UTC).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>
#include <optional>
#include <ctime>
#include <fstream>
#include <string>

#include <QDialog>

#include "resources/menu.h"
#include "tests/tzdb/scoped_tz.h"
#include "tests/ui/main/window/window_fixture.h"
#include "tzdb/local_follow.h"
#include "tzdb/local_follow_testing.h"
#include "tzdb/zone_memory.h"
#include "ui/main/list_model.h"
#include "ui/main/zone_follow.h"
#include "zone/moment.h"

namespace chronomap::testing {
namespace {

using tzdb::testing::clock_at;
using tzdb::testing::kWinter;
using tzdb::testing::ScopedTz;

// 2026-01-15 12:00 UTC is 21:00 on a Thursday in Tokyo.
constexpr const char* kTokyoAtWinterNoon = " 9:00 PM  Thu";

Location fit_of(const std::string& tz) {
    const ScopedTz scoped(tz);
    return tzdb::make_computer_local(tzdb::ZoneSources::from_environment(), clock_at(kWinter)).record;
}

std::string identity_of(const std::string& tz) { return "TZ=" + tz; }

class FollowTheZone : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (QDir::currentPath() + "/config").toLocal8Bit().constData(), 1);
        memory_path = tzdb::zone_memory_path();
        tzdb::set_computer_zone_source(
            [] { return tzdb::computer_zone_now(tzdb::ZoneSources::from_environment()); });
    }
    void TearDown() override {
        WindowTest::TearDown();
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // chronomp.dat with Tokyo and this Local record.
    static void write_file(const Location& local) {
        std::ofstream out(kLocationsFile, std::ios::binary | std::ios::trunc);
        const Settings settings{};
        out.write(reinterpret_cast<const char*>(&settings), sizeof settings);
        const Location tokyo = place("Tokyo", 9.0f);
        out.write(reinterpret_cast<const char*>(&tokyo), sizeof tokyo);
        out.write(reinterpret_cast<const char*>(&local), sizeof local);
    }
    // A Berlin record, as the first start there left it with its memory.
    Location berlin_left_by_a_first_start() const {
        const Location berlin = fit_of("Europe/Berlin");
        write_file(berlin);
        tzdb::ZoneMemory memory;
        memory.follow(identity_of("Europe/Berlin"), berlin);
        EXPECT_EQ(tzdb::write_zone_memory(memory_path, memory), 0);
        return berlin;
    }
    // Tokyo's record, kept while the computer was in Berlin, on a winter noon.
    void tokyo_kept_while_in_berlin() {
        const Location tokyo = fit_of("Asia/Tokyo");
        write_file(tokyo);
        tzdb::ZoneMemory memory;
        memory.follow(identity_of("Europe/Berlin"), fit_of("Europe/Berlin"));
        memory.keep(tokyo, identity_of("Europe/Berlin"));
        ASSERT_EQ(tzdb::write_zone_memory(memory_path, memory), 0);
        set_fixed_clock(clock_at(kWinter));
    }
    QString tokyo_clock() const {
        return list()->model()->index(0, 0).data(LocationListModel::ClockTextRole).toString();
    }
    ZoneFollower* follower() const { return window->findChild<ZoneFollower*>(); }
    // Whatever was queued once the window showed has run.
    static void settle() {
        for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
    }
    void reopen() {
        delete window;
        window = nullptr;
        ASSERT_NE(open(), nullptr);
        settle();
    }

    std::string memory_path;
};

TEST_F(FollowTheZone, BerlinThenLosAngelesAsksOnceShownAndYesShowsTokyoRight) {
    berlin_left_by_a_first_start();
    const ScopedTz tz("America/Los_Angeles");
    set_fixed_clock(clock_at(kWinter));
    answers = {platform::IDYES};
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1u; })) << boxes.size();
    EXPECT_EQ(boxes[0].caption, "Local Time Zone");
    EXPECT_EQ(boxes[0].style, platform::MB_ICONQUESTION | platform::MB_YESNO) << "Yes is the default";
    EXPECT_EQ(boxes[0].text,
              "This computer's clock follows GMT-8.00 (America/Los_Angeles), but the local time zone "
              "is set to GMT+1.00, so every place is shown 9 hours off. Use this computer's zone?");
    EXPECT_EQ(window->local_record().gmt_offset, -8.0f);
    EXPECT_EQ(tokyo_clock(), kTokyoAtWinterNoon);
    EXPECT_EQ(status_line()->text(), "Local TimeZone: GMT-8.00 Hrs");
    EXPECT_TRUE(window->dirty());

    boxes.clear();
    reopen();  // the file was not saved, the memory was
    EXPECT_EQ(boxes.size(), 1u) << "the Berlin record is still stored";
}

TEST_F(FollowTheZone, NoKeepsTheRecordAndIsNotAskedAgainUntilTheZoneChanges) {
    const Location berlin = berlin_left_by_a_first_start();
    {
        const ScopedTz tz("America/Los_Angeles");
        set_fixed_clock(clock_at(kWinter));
        answers = {platform::IDNO};
        ASSERT_NE(open(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1u; })) << boxes.size();
        EXPECT_EQ(std::memcmp(&window->local_record(), &berlin, sizeof berlin), 0);
        EXPECT_FALSE(window->dirty());
        EXPECT_NE(status_line()->toolTip(), "") << "the tooltip says where the clock is";
        reopen();
        EXPECT_EQ(boxes.size(), 1u) << "not asked at the next start";
    }
    const ScopedTz tz("Asia/Tokyo");
    set_fixed_clock(clock_at(kWinter));
    reopen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2u; })) << boxes.size();
}

TEST_F(FollowTheZone, AnAgreeingRecordFollowsWithoutAWordAndMarksTheFileOnlyWhenABytesChanged) {
    const ScopedTz tz("Europe/Berlin");
    set_fixed_clock(clock_at(kWinter));
    Location old_rules = fit_of("Europe/Berlin");
    set_rule_date(old_rules.dst_end, {kOrdinalLast, 0, 8});  // September, as before 1996
    const struct {
        Location stored;
        bool changed;
    } cases[] = {{old_rules, true}, {fit_of("Europe/Berlin"), false}};
    for (const auto& c : cases) {
        std::remove(memory_path.c_str());
        write_file(c.stored);
        reopen();
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(window->dirty(), c.changed);
        EXPECT_EQ(get_rule_date(window->local_record().dst_end).month, 9);
        EXPECT_TRUE(tzdb::read_zone_memory(memory_path).fit) << "remembered";
    }
}

TEST_F(FollowTheZone, ADamagedMemoryIsAnEmptyOneAndIsWrittenAnew) {
    berlin_left_by_a_first_start();
    std::ofstream(memory_path, std::ios::trunc) << "chronomap local zone 1\nfollowed zz";
    const ScopedTz tz("Europe/Berlin");
    set_fixed_clock(clock_at(kWinter));
    ASSERT_NE(open(), nullptr);
    settle();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(window->dirty());
    EXPECT_EQ(tzdb::read_zone_memory(memory_path).followed, identity_of("Europe/Berlin"));
}

TEST_F(FollowTheZone, AZoneThatCannotBeReadChangesNothingAsksNothingAndTheTooltipSaysWhy) {
    const Location berlin = berlin_left_by_a_first_start();
    const std::string fifo = QDir::currentPath().toStdString() + "/localtime";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    tzdb::set_computer_zone_source([fifo] {
        tzdb::ZoneSources sources;
        sources.tz = std::nullopt;
        sources.localtime = fifo;
        return tzdb::computer_zone_now(sources);
    });
    ASSERT_NE(open(), nullptr);
    settle();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(std::memcmp(&window->local_record(), &berlin, sizeof berlin), 0);
    EXPECT_EQ(status_line()->toolTip().toStdString(),
              "This computer's zone is not followed: " + fifo + ", which is a named pipe, not a zone file");
}

TEST_F(FollowTheZone, WhileRunningAnAgreeingRecordFollowsTheNewZoneInTheSameTick) {
    berlin_left_by_a_first_start();
    std::optional<ScopedTz> tz(std::in_place, "Europe/Berlin");
    set_fixed_clock(clock_at(kWinter));
    ASSERT_NE(open(), nullptr);
    settle();
    ASSERT_TRUE(boxes.empty());
    EXPECT_EQ(tokyo_clock(), kTokyoAtWinterNoon);

    tz.emplace("America/Los_Angeles");
    set_fixed_clock(clock_at(kWinter));
    follower()->zone_may_have_changed();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window->local_record().gmt_offset, -8.0f);
    EXPECT_EQ(tokyo_clock(), kTokyoAtWinterNoon);
    EXPECT_EQ(clock_line()->text(), " 4:00 AM  Thu");
    EXPECT_EQ(status_line()->text(), "Local TimeZone: GMT-8.00 Hrs");
    EXPECT_EQ(status_line()->toolTip(), "");
    EXPECT_TRUE(window->dirty());
}

TEST_F(FollowTheZone, WhileRunningARecordKeptInTheOldZoneIsAskedAboutOnceNoDialogIsOpen) {
    ASSERT_NO_FATAL_FAILURE(tokyo_kept_while_in_berlin());
    std::optional<ScopedTz> tz(std::in_place, "Europe/Berlin");
    ASSERT_NE(open(), nullptr);
    settle();
    ASSERT_TRUE(boxes.empty());

    QDialog dialog(window);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    tz.emplace("America/Los_Angeles");
    answers = {platform::IDNO};
    follower()->zone_may_have_changed();
    settle();
    EXPECT_TRUE(boxes.empty()) << "asked only once the dialog is closed";
    dialog.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1u; })) << boxes.size();
    EXPECT_NE(boxes[0].text.indexOf("GMT-8.00 (America/Los_Angeles)"), -1) << boxes[0].text.toStdString();
    EXPECT_EQ(window->local_record().gmt_offset, 9.0f);
}

TEST_F(FollowTheZone, AQuestionWaitsWhileAPlanIsShownAndIsAskedWhenItEnds) {
    ASSERT_NO_FATAL_FAILURE(tokyo_kept_while_in_berlin());
    std::optional<ScopedTz> tz(std::in_place, "Europe/Berlin");
    dialogs.plan = [](QWidget*, const PlanRequest&) {
        return std::optional<PlanChoice>(PlanChoice{{9, 0}, {PlanDay::Kind::today, 0}, 0});
    };
    ASSERT_NE(open(), nullptr);
    settle();
    window->run_command(resources::IDM_PLAN);
    ASSERT_TRUE(window->showing_plan());

    tz.emplace("America/Los_Angeles");
    answers = {platform::IDNO};
    follower()->zone_may_have_changed();
    settle();
    EXPECT_TRUE(boxes.empty()) << "not asked over a plan";
    window->run_command(resources::IDM_PLAN);
    ASSERT_FALSE(window->showing_plan());
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1u; })) << boxes.size();
}

TEST_F(FollowTheZone, AHandSetZoneThatDisagreesIsAskedAboutAndNoReturnsToTheDialog) {
    const ScopedTz tz("UTC");
    set_fixed_clock(clock_at(kWinter));
    write_file(fit_of("UTC"));
    const Location berlin = fit_of("Europe/Berlin");
    std::vector<bool> confirmed;
    dialogs.location = [&](QWidget*, const LocationDialogRequest& request) -> std::optional<Location> {
        // OK pressed twice with Berlin: No, then Yes.
        for (int k = 0; k < 2; ++k) {
            confirmed.push_back(request.confirm(window, berlin));
            if (confirmed.back()) return berlin;
        }
        return std::nullopt;
    };
    answers = {platform::IDNO, platform::IDYES};
    ASSERT_NE(open(), nullptr);
    settle();
    window->run_command(resources::IDM_LOCAL_ZONE);
    EXPECT_EQ(confirmed, (std::vector<bool>{false, true}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Local Time Zone");
    EXPECT_EQ(boxes[0].text,
              "This computer's clock follows GMT+0.00 (UTC). With GMT+1.00 here, every place will be "
              "shown 1 hour off. Keep GMT+1.00?");
    EXPECT_EQ(boxes[0].style, platform::MB_ICONQUESTION | platform::MB_YESNO | platform::MB_DEFBUTTON2);
    EXPECT_EQ(window->local_record().gmt_offset, 1.0f);
    EXPECT_TRUE(tzdb::read_zone_memory(memory_path).keeps(berlin, identity_of("UTC")));

    // Data that agree ask nothing.
    boxes.clear();
    dialogs.location = [&](QWidget*, const LocationDialogRequest& request) -> std::optional<Location> {
        EXPECT_TRUE(request.confirm(window, fit_of("UTC")));
        return fit_of("UTC");
    };
    window->set_dialogs(dialogs);
    window->run_command(resources::IDM_LOCAL_ZONE);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace chronomap::testing
