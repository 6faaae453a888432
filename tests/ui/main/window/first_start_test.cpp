// The first window on a computer in any zone: without a Local record of its
// own, the clocks show what the C library's local time shows.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/tzdb/scoped_tz.h"
#include "tests/ui/main/window/window_fixture.h"
#include "tzdb/computer_zone.h"
#include "tzdb/fit.h"
#include "tzdb/local_follow_testing.h"
#include "ui/main/list_model.h"

namespace chronomap::testing {
namespace {

using tzdb::testing::c_local_time;
using tzdb::testing::kSummer;
using tzdb::testing::kWinter;
using tzdb::testing::reading_of;
using tzdb::testing::ScopedTz;

constexpr const char* kZoneinfo = "/usr/share/zoneinfo";

// The clock text the C library's local time gives in a zone, 12-hour form.
std::string c_clock_text(const std::string& zone, std::time_t instant) {
    const ScopedTz tz(":" + zone);
    return tzdb::testing::clock_text_of(c_local_time(instant));
}

// The place as the predefined table holds a zone's city.
Location place_in(const std::string& zone) {
    const std::optional<std::string> bytes =
        tzdb::read_zone_file(std::string(kZoneinfo) + "/" + zone);
    const tzdb::TzifResult parsed = tzdb::parse_tzif(bytes.value_or(""));
    EXPECT_TRUE(parsed) << zone;
    Location r = parsed ? tzdb::fit_record(*parsed.data, 2026).record : make_blank();
    std::memcpy(r.name, "Here", 4);
    return r;
}

// chronomp.dat with places and no Local record.
void write_places_only(const std::vector<Location>& places) {
    testing_support::write_locations_file(kLocationsFile, {}, places);
}

class FirstStart : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        testing_support::default_local(seams, nullptr);  // the computer's own zone
        testing_support::computer_zone(
            seams, [] { return tzdb::computer_zone_now(tzdb::ZoneSources::from_environment()); });
        ::setenv("XDG_CONFIG_HOME", (QDir::currentPath() + "/config").toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        WindowTest::TearDown();
    }
    QString row_clock_text() const {
        return list()->model()->index(0, 0).data(LocationListModel::ClockTextRole).toString();
    }
};

TEST_F(FirstStart, ClocksShowTheCLibrarysLocalTimeInWinterAndSummerWhateverTzSays) {
    const struct {
        std::optional<std::string> tz;
        const char* zone;  // the place in that zone
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {"Asia/Kolkata", "Asia/Kolkata"},
        {"America/New_York", "America/New_York"},
        {"Australia/Sydney", "Australia/Sydney"},
        {"UTC", "Etc/UTC"},
        {"", "Etc/UTC"},
        {"<+0530>-5:30", "Asia/Kolkata"},
        {"EST5EDT,M3.2.0,M11.1.0", "America/New_York"},
        {std::string(kZoneinfo) + "/Asia/Tokyo", "Asia/Tokyo"},
        {"Nowhere/Atlantis", "Etc/UTC"},
    };
    for (const auto& c : cases) {
        for (const std::time_t instant : {kWinter, kSummer}) {
            SCOPED_TRACE(c.tz.value_or("(unset)") + " at " + std::to_string(instant));
            const Location here = place_in(c.zone);
            const ScopedTz tz(c.tz);
            set_fixed_clock(reading_of(c_local_time(instant)));
            write_places_only({here});
            ASSERT_NE(open(), nullptr);
            EXPECT_EQ(row_clock_text().toStdString(), c_clock_text(c.zone, instant));
            EXPECT_EQ(status_line()->toolTip(), QString());
            delete window;
            window = nullptr;
        }
    }
}

// TZ unset: /etc/localtime (a fixture here, which the C library reads too).
TEST_F(FirstStart, WithTzUnsetTheClocksFollowLocaltime) {
    const std::string localtime = (std::filesystem::current_path() / "localtime").string();
    std::filesystem::copy_file(std::string(kZoneinfo) + "/Australia/Sydney", localtime);
    tzdb::set_default_local_source([localtime] {
        tzdb::ZoneSources sources;
        sources.tz = std::nullopt;
        sources.localtime = localtime;
        return tzdb::make_computer_local(sources, read_clock()).record;
    });
    const ScopedTz tz(":" + localtime);
    for (const std::time_t instant : {kWinter, kSummer}) {
        set_fixed_clock(reading_of(c_local_time(instant)));
        write_places_only({place_in("Australia/Sydney")});
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(row_clock_text().toStdString(), c_clock_text("Australia/Sydney", instant));
        delete window;
        window = nullptr;
    }
}

// Kept when asked, what the user set stays; the status line's tooltip says
// where the clock is.
TEST_F(FirstStart, AStoredLocalRecordElsewhereKeptWhenAskedMakesTheTooltipSayWhereTheClockIs) {
    const ScopedTz tz("Europe/Berlin");
    set_fixed_clock(reading_of(c_local_time(kWinter)));
    write_locations({place("Tokyo", 9.0f)});  // with the GMT-5 Local record
    answers = {platform::IDNO};
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1u; })) << boxes.size();
    EXPECT_EQ(boxes[0].caption, "Local Time Zone");
    EXPECT_EQ(window->local_record().gmt_offset, -5.0f);
    EXPECT_EQ(status_line()->text(), "Local TimeZone: GMT-5.00 Hrs");
    EXPECT_EQ(status_line()->toolTip(),
              "This computer's clock is at GMT+1.00; Edit > Local Time Zone sets where it is");
}

}  // namespace
}  // namespace chronomap::testing
