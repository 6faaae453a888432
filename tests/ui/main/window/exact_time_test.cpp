// The window's rows and lines once exact zone time has started, from a
// fixture zoneinfo and index of the test's own.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/tzdb/scoped_tz.h"
#include "tests/tzdb/tzif_builder.h"
#include "tzdb/fit.h"
#include "tzdb/name_index.h"
#include "ui/main/list_model.h"
#include "ui/main/place_clocks.h"
#include "zone/clock_text.h"
#include "zone/moment.h"
#include "zone/wall_time.h"

namespace chronomap {
namespace {

namespace fs = std::filesystem;

class ExactRows : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("chronomap-rows-" + std::to_string(::getpid()));
        zone("America/New_York", "EST5EDT,M3.2.0,M11.1.0");
        zone("Europe/London", "GMT0BST,M3.5.0/1,M10.5.0");
        release("2026a");
        index_ = tzdb::name_index_bytes({{"London", "Europe/London"}, {"New York", "America/New_York"}});
        model_.reset([&](LocationList& list, Settings&, RecordPtr& local) {
            local = allocate_record();
            *local = fit("America/New_York", "Local");
            local->is_local = 1;
            for (const char* name : {"London", "Atlantis"}) {
                RecordPtr place = allocate_record();
                *place = fit("Europe/London", name);
                ASSERT_TRUE(list.make_room_for_one());
                list.add(std::move(place));
            }
        });
        // 00:30 UTC on 29 March: London goes forward at 01:00 UTC, the record at its midnight.
        model_.show_time(ClockReading{2026, 2, 28, 20, 30, 0});
    }
    void TearDown() override { fs::remove_all(folder_); }

    void zone(const std::string& name, const std::string& footer) const {
        fs::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name, std::ios::binary) << tzdb::testing::tzif(footer);
    }
    void release(const std::string& version) const {
        fs::remove(folder_ / "tzdata.zi");
        std::ofstream(folder_ / "tzdata.zi") << "# version " << version << "\n";
    }
    Location fit(const std::string& zone_name, const char* name) const {
        std::ifstream in(folder_ / zone_name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        Location record = tzdb::fit_record(*tzdb::parse_tzif(bytes).data, 2026).record;
        std::strncpy(record.name, name, kNameMaxChars);
        return record;
    }
    void start() {
        model_.start_exact_time(std::make_unique<PlaceClocks>(folder_.string(), tzdb::NameIndex::over(index_)));
    }
    int row_of(const char* name) const {
        for (int row = 0; row < model_.rowCount(); ++row)
            if (model_.index(row).data().toString() == QString::fromLatin1(name)) return row;
        return -1;
    }
    std::string data(const char* name, int role) const {
        return model_.index(row_of(name)).data(role).toString().toStdString();
    }
    std::string clock(const char* name) const { return data(name, LocationListModel::ClockTextRole); }

    const tzdb::testing::ScopedTz tz_{std::string("EST5EDT,M3.2.0,M11.1.0")};
    fs::path folder_;
    std::string index_;
    LocationListModel model_;
};

TEST_F(ExactRows, APlaceInStepShowsItsZonesTimeAndSaysSoAPlaceOfItsOwnRuleKeepsItsRecords) {
    EXPECT_EQ(clock("London"), " 1:30 AM  Sun");  // before: every record its own rule
    QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
    start();
    EXPECT_EQ(changed.count(), 1);  // London's row alone: Atlantis reads as it did
    EXPECT_EQ(clock("London"), "12:30 AM  Sun");
    EXPECT_EQ(clock("Atlantis"), " 1:30 AM  Sun");
    EXPECT_EQ(data("London", Qt::AccessibleTextRole), "London, 12:30 AM Sun");
    const std::string london_tip = data("London", Qt::ToolTipRole);
    EXPECT_NE(london_tip.find("GMT+0.00, 4 hours ahead, tomorrow"), std::string::npos) << london_tip;
    EXPECT_NE(london_tip.find("kept in step with Europe/London"), std::string::npos) << london_tip;
    EXPECT_NE(data("Atlantis", Qt::ToolTipRole).find("your own rule"), std::string::npos);

    char line[kLineTextSize];
    model_.local_clock_text(line, sizeof line);
    EXPECT_STREQ(line, " 8:30 PM  Sat");
    model_.zone_status_text(line, sizeof line);
    EXPECT_STREQ(line, "Local TimeZone: GMT-5.00 Hrs+Daylight Savings");

    // Hours changed in the dialog: the user's own from then on.
    Location changed_hours = *model_.list().at(row_of("London"));
    changed_hours.gmt_offset = 1.0f;
    model_.replace(row_of("London"), changed_hours);
    EXPECT_EQ(clock("London"), " 2:30 AM  Sun");
    EXPECT_NE(data("London", Qt::ToolTipRole).find("your own rule"), std::string::npos);
}

TEST_F(ExactRows, ANewZoneDataReleaseIsTakenAtTheNextMinute) {
    start();
    ASSERT_EQ(clock("London"), "12:30 AM  Sun");
    // London gives up daylight saving: the record is a fit of nothing now.
    zone("Europe/London", "GMT0");
    release("2026b");
    model_.show_time(ClockReading{2026, 2, 28, 20, 31, 0});
    EXPECT_EQ(clock("London"), " 1:31 AM  Sun");
    EXPECT_NE(data("London", Qt::ToolTipRole).find("your own rule"), std::string::npos);
}

// A plan asks which reading shows the wall time wanted by the path the row is
// drawn: 00:30 on London's change day is a time its zone shows, though the
// record's own rule, switching at midnight, skips it.
TEST_F(ExactRows, APlanInAPlaceInStepIsTakenAtTheTimeItsRowShows) {
    start();
    const Location& london = *model_.list().at(row_of("London"));
    const WallSeconds wanted = wall_seconds(ClockReading{2026, 2, 29, 0, 30, 0});
    const PlannedMoment by_row = reading_showing(wanted, model_.shown_by(london));
    EXPECT_EQ(by_row.reading, wall_seconds(ClockReading{2026, 2, 28, 20, 30, 0}));
    EXPECT_EQ(by_row.fit, WallTimeFit::exact);
    const PlannedMoment by_record = reading_showing(wanted, shown_by_record(london, *model_.local()));
    EXPECT_EQ(by_record.fit, WallTimeFit::skipped);
}

}  // namespace
}  // namespace chronomap
