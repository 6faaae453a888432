#include <ostream>

#include <QSignalSpy>
#include <QTimer>

#include "resources/menu.h"
#include "tests/support/paint_recorder.h"
#include "tests/ui/main/window/window_fixture.h"
#include "ui/main/list_model.h"

namespace chronomap::testing {
namespace {

using platform::IDCANCEL;
using platform::IDOK;
namespace rs = resources;
using testing_support::PaintRecorder;

class Commands : public WindowTest {
protected:
    // The Location dialog stand-in: records what it was given and, when
    // accepted, gives back the record as edit changed it.
    void location_dialog(bool accepted, std::function<void(Location&)> edit = {}) {
        dialogs.location = [this, accepted, edit](QWidget* owner,
                                                  const LocationDialogRequest& r) {
            EXPECT_EQ(owner, window);
            requests.push_back(r);
            std::optional<Location> result;
            if (!accepted) return result;
            result = r.record;
            if (edit) edit(*result);
            return result;
        };
    }
    std::vector<LocationDialogRequest> requests;
};

TEST_F(Commands, AddFilesTheNewPlaceInOrderSelectsItAndMarksTheChange) {
    write_locations({place("Adelaide"), place("Berlin"), place("Boston")});
    location_dialog(true, [](Location& r) {
        const Location blank = make_blank();
        EXPECT_EQ(std::memcmp(&r, &blank, sizeof r), 0) << "a blank working record";
        std::strcpy(r.name, "Bangkok");
        r.gmt_offset = 7.0f;
    });
    ASSERT_NE(open(), nullptr);
    list()->setFocus();
    window->run_command(rs::IDM_ADD);

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].adding) << "a typed predefined name may take its zone";
    EXPECT_EQ(names(), (std::vector<std::string>{"Adelaide", "Bangkok", "Berlin", "Boston"}));
    EXPECT_EQ(selected_name(), "Bangkok");
    EXPECT_EQ(list()->currentIndex().row(), 1);
    EXPECT_EQ(window->locations().at(1)->gmt_offset, 7.0f);
    EXPECT_EQ(window->locations().at(1)->dst_method, kMethodNone);
    EXPECT_TRUE(window->dirty());
    EXPECT_TRUE(box()->hasFocus());
}

// Keys typed behind OK reach the window before the dialog's exec() returns.
TEST_F(Commands, SaveTypedRightBehindAddsOkSavesTheNewPlace) {
    write_locations({place("Adelaide")});
    dialogs.location = [this](QWidget*, const LocationDialogRequest& r) {
        window->run_command(rs::IDM_SAVE);
        std::optional<Location> result = r.record;
        std::strcpy(result->name, "Bangkok");
        return result;
    };
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_ADD);

    EXPECT_EQ(names(), (std::vector<std::string>{"Adelaide", "Bangkok"}));
    EXPECT_FALSE(window->dirty());
    const std::string saved = file_bytes();
    ASSERT_EQ(saved.size(), 4u + 76u * 3u) << "settings, both places, Local";
    EXPECT_EQ(saved.substr(4 + 76, 7), std::string("Bangkok"));

    // Nothing is left waiting: the next command runs at once.
    location_dialog(true, [](Location& r) { std::strcpy(r.name, "Cairo"); });
    window->set_dialogs(dialogs);
    window->run_command(rs::IDM_ADD);
    EXPECT_EQ(names(), (std::vector<std::string>{"Adelaide", "Bangkok", "Cairo"}));
}

TEST_F(Commands, WindowHasTheKeyboardAgainAfterTheDialogCloses) {
    QWidget dialog;  // what a real dialog does to the activation
    dialogs.location = [&](QWidget*, const LocationDialogRequest&) {
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.hide();
        return std::optional<Location>();
    };
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_ADD);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(box()->hasFocus());
}

TEST_F(Commands, CancelledAddChangesNothing) {
    write_locations({place("Adelaide")});
    location_dialog(false);
    ASSERT_NE(open(), nullptr);
    list()->setFocus();
    window->run_command(rs::IDM_ADD);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(names(), std::vector<std::string>{"Adelaide"});
    EXPECT_FALSE(window->dirty());
    EXPECT_TRUE(box()->hasFocus());
}

TEST_F(Commands, AddWithoutMemoryTellsTheUserAndAddsNothing) {
    write_locations({place("Adelaide")});
    location_dialog(true, [](Location& r) { std::strcpy(r.name, "Cairo"); });
    ASSERT_NE(open(), nullptr);
    const long live = alloc_testing::live();
    alloc_testing::fail_once_at(1);
    window->run_command(rs::IDM_ADD);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Insufficient memory for new location");
    EXPECT_EQ(boxes[0].caption, "Add");
    EXPECT_EQ(boxes[0].style, platform::MB_ICONINFORMATION);
    EXPECT_EQ(names(), std::vector<std::string>{"Adelaide"});
    EXPECT_FALSE(window->dirty());
    EXPECT_EQ(alloc_testing::live(), live);
}

TEST_F(Commands, ChangeOpensTheSelectedRecordWhole) {
    Location berlin = place("Berlin");
    berlin.name[30] = 'x';  // behind the NUL: the dialog gets the record whole
    write_locations({place("Adelaide"), berlin});
    location_dialog(true);
    ASSERT_NE(open(), nullptr);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row_rect(1).center());
    window->run_command(rs::IDM_CHANGE);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::memcmp(&requests[0].record, &berlin, sizeof berlin), 0);
    EXPECT_FALSE(requests[0].adding);
    EXPECT_TRUE(window->dirty()) << "a confirmed dialog marks the change even with none";
    EXPECT_TRUE(box()->hasFocus());
    window->run_command(rs::IDM_EXIT);
    EXPECT_EQ(file_bytes().substr(4 + sizeof berlin, sizeof berlin),
              std::string(reinterpret_cast<const char*>(&berlin), sizeof berlin))
        << "and written back whole";
}

struct ChangeCase {
    const char* what;
    int row;                 // the row changed
    const char* new_name;    // nullptr: name kept, offset changed
    std::vector<std::string> names_after;
    const char* selected_after;  // compared without regard to case
    bool moves;                  // else the row keeps its place
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class ChangeCases : public Commands, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeCases, RenamesThatMoveARowMoveItAndOtherChangesRepaintOnlyTheRow) {
    const ChangeCase& c = GetParam();
    write_locations({place("Adelaide"), place("Berlin"), place("paris"), place("Rome")});
    location_dialog(true, [&c](Location& r) {
        if (c.new_name) {
            std::memset(r.name, 0, sizeof r.name);
            std::strcpy(r.name, c.new_name);
        } else {
            r.gmt_offset = 3.0f;
        }
    });
    ASSERT_NE(open(), nullptr);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row_rect(c.row).center());
    box()->setFocus();
    QCoreApplication::processEvents();

    PaintRecorder painted(list()->viewport());
    const QRect row = row_rect(c.row);
    QSignalSpy moved(list()->model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(list()->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(list()->model(), &QAbstractItemModel::modelReset);
    window->run_command(rs::IDM_CHANGE);
    QCoreApplication::processEvents();

    EXPECT_EQ(names(), c.names_after);
    EXPECT_EQ(QString::fromStdString(selected_name()).toUpper(),
              QString::fromLatin1(c.selected_after).toUpper());
    EXPECT_EQ(list()->currentIndex().row(), selection());
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(moved.size(), c.moves ? 1 : 0);
    // The edited row tells of its new clock text, wherever it went.
    ASSERT_EQ(changed.size(), 1);
    const auto first = changed[0][0].value<QModelIndex>();
    EXPECT_EQ(first, changed[0][1].value<QModelIndex>());
    EXPECT_EQ(first.data().toString().toStdString(), c.new_name ? c.new_name : "Berlin");
    EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(LocationListModel::ClockTextRole));
    if (c.moves) {
        EXPECT_TRUE(painted.region.contains(list()->viewport()->rect()));
    } else {
        EXPECT_EQ(painted.region.boundingRect(), row);
    }
    EXPECT_TRUE(window->dirty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeCases,
    ::testing::Values(
        ChangeCase{"RenameMovesThePlace", 0, "Zurich", {"Berlin", "paris", "Rome", "Zurich"},
                   "Zurich", true},
        ChangeCase{"CaseOnlyRenameKeepsItsRow", 2, "Paris", {"Adelaide", "Berlin", "Paris", "Rome"},
                   "Paris", false},
        ChangeCase{"RenameOntoAnEqualNameSelectsOneOfThem", 3, "BERLIN",
                   {"Adelaide", "Berlin", "BERLIN", "paris"}, "Berlin", true},
        ChangeCase{"OffsetChangeKeepsThePlace", 1, nullptr, {"Adelaide", "Berlin", "paris", "Rome"},
                   "Berlin", false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Commands, CancelledChangeLeavesTheListAndTheFlag) {
    write_locations({place("Adelaide"), place("Berlin")});
    location_dialog(false);
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_CHANGE);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(window->dirty());
    EXPECT_EQ(names(), (std::vector<std::string>{"Adelaide", "Berlin"}));
    EXPECT_EQ(selection(), 0);
}

struct DeleteCase {
    const char* what;
    std::vector<Location> places;
    int row;
    std::vector<std::string> names_after;
    int selected_after;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.what; }

class DeleteCases : public Commands, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteCases, ConfirmedDeleteSelectsTheNeighbour) {
    const DeleteCase& c = GetParam();
    write_locations(c.places);
    ASSERT_NE(open(), nullptr);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row_rect(c.row).center());
    ASSERT_EQ(selection(), c.row);
    const long live = alloc_testing::live();
    window->run_command(rs::IDM_DELETE);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Delete this location?");
    EXPECT_EQ(boxes[0].caption, "Confirm");
    EXPECT_EQ(boxes[0].style, platform::MB_ICONQUESTION | platform::MB_OKCANCEL);
    EXPECT_EQ(names(), c.names_after);
    EXPECT_EQ(selection(), c.selected_after);
    EXPECT_EQ(list()->currentIndex().row(), c.selected_after);
    EXPECT_EQ(list()->selectionModel()->selectedRows().size(), c.selected_after < 0 ? 0 : 1);
    EXPECT_EQ(alloc_testing::live(), live - 1) << "the deleted record is released";
    EXPECT_TRUE(window->dirty());
    EXPECT_TRUE(box()->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteCases,
    ::testing::Values(
        DeleteCase{"Last", {place("A"), place("B"), place("C")}, 2, {"A", "B"}, 1},
        DeleteCase{"First", {place("A"), place("B"), place("C")}, 0, {"B", "C"}, 0},
        DeleteCase{"Middle", {place("A"), place("B"), place("C")}, 1, {"A", "C"}, 1},
        DeleteCase{"Only", {place("A")}, 0, {}, -1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Commands, CancelledDeleteKeepsThePlace) {
    write_locations({place("A"), place("B")});
    ASSERT_NE(open(), nullptr);
    answers = {IDCANCEL};
    window->run_command(rs::IDM_DELETE);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(selection(), 0);
    EXPECT_FALSE(window->dirty());
}

TEST_F(Commands, DeleteKeyInTheListRunsDeleteAndInTheBoxDeletesText) {
    write_locations({place("A"), place("B")});
    ASSERT_NE(open(), nullptr);
    box()->setText("xy");
    box()->setCursorPosition(0);
    QTest::keyClick(box(), Qt::Key_Delete);
    EXPECT_EQ(box()->text(), "y");
    EXPECT_TRUE(boxes.empty());

    list()->setFocus();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row_rect(1).center());
    answers = {IDCANCEL, IDOK};
    QTest::keyClick(list(), Qt::Key_Delete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Delete this location?");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"})) << "cancelled";
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Delete, Qt::KeypadModifier);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(names(), std::vector<std::string>{"A"});
    EXPECT_TRUE(window->dirty());
    EXPECT_TRUE(box()->hasFocus());
}

TEST_F(Commands, ChangeAndDeleteWithNothingSelectedOpenNothing) {
    location_dialog(true);
    ASSERT_NE(open(), nullptr);
    for (int id : {rs::IDM_CHANGE, rs::IDM_DELETE}) {
        list()->setFocus();
        window->run_command(id);
        EXPECT_TRUE(requests.empty()) << id;
        EXPECT_TRUE(boxes.empty()) << id;
        EXPECT_FALSE(window->dirty()) << id;
        EXPECT_TRUE(box()->hasFocus()) << id;
    }
}

TEST_F(Commands, LocalTimeZoneEditsTheLocalRecordAndRefreshesOnlyTheStatusLine) {
    write_locations({place("Adelaide")});
    location_dialog(true, [](Location& r) { r.gmt_offset = 1.0f; });
    ASSERT_NE(open(), nullptr);
    list()->setFocus();
    const QString clock = clock_line()->text();
    const Location local = window->local_record();
    PaintRecorder painted(list()->viewport());
    window->run_command(rs::IDM_LOCAL_ZONE);
    QCoreApplication::processEvents();

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::memcmp(&requests[0].record, &local, sizeof local), 0);
    EXPECT_EQ(window->local_record().gmt_offset, 1.0f);
    EXPECT_FALSE(requests[0].adding);
    EXPECT_EQ(status_line()->text(), "Local TimeZone: GMT+1.00 Hrs+Daylight Savings");
    EXPECT_EQ(clock_line()->text(), clock) << "left to the next minute";
    EXPECT_TRUE(painted.region.contains(list()->viewport()->rect()));
    EXPECT_TRUE(window->dirty());
    EXPECT_TRUE(list()->hasFocus()) << "the focus stays where it was";
}

TEST_F(Commands, LocalTimeZoneConfirmedWithoutAChangeStillSavesAtExit) {
    location_dialog(true);
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_LOCAL_ZONE);
    EXPECT_TRUE(window->dirty());
    window->run_command(rs::IDM_EXIT);
    EXPECT_EQ(file_bytes().size(), 80u);
}

TEST_F(Commands, DisplayOptionsRefreshTheClockLineAndTheOnTopState) {
    write_locations({place("Adelaide")});
    dialogs.display_options = [](QWidget*, const Settings&) {
        return std::optional<Settings>(Settings{1, 1});
    };
    ASSERT_NE(open(), nullptr);
    const QPoint at = window->pos();
    const QString status = status_line()->text();
    window->run_command(rs::IDM_DISPLAY_OPTIONS);

    EXPECT_EQ(clock_line()->text(), "14:30 Hrs  Mon");
    EXPECT_EQ(status_line()->text(), status);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible()) << "shown again after the flag change";
    EXPECT_EQ(window->pos(), at);
    EXPECT_EQ(list()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              "Adelaide, 18:30 Hrs Mon");
    EXPECT_TRUE(window->dirty());

    dialogs.display_options = [](QWidget*, const Settings& s) {
        Settings changed = s;
        changed.keep_on_top = 0;
        return std::optional<Settings>(changed);
    };
    window->set_dialogs(dialogs);
    window->run_command(rs::IDM_DISPLAY_OPTIONS);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Commands, CancelledDisplayOptionsChangeNothing) {
    dialogs.display_options = [](QWidget*, const Settings&) { return std::optional<Settings>(); };
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_DISPLAY_OPTIONS);
    EXPECT_EQ(clock_line()->text(), " 2:30 PM  Mon");
    EXPECT_FALSE(window->dirty());
}

TEST_F(Commands, SaveThenExitWritesTheFileOnce) {
    write_locations({place("Berlin", 1.0f)});
    location_dialog(true);
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_LOCAL_ZONE);
    window->run_command(rs::IDM_SAVE);
    EXPECT_FALSE(window->dirty());
    const std::string saved = file_bytes();
    ASSERT_EQ(saved.size(), 4u + 76u * 2u);
    EXPECT_EQ(saved.substr(4, 6), std::string("Berlin"));

    {  // a marker that a second write would replace
        std::ofstream out(kLocationsFile, std::ios::binary | std::ios::trunc);
        out << "marker";
    }
    window->run_command(rs::IDM_EXIT);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(file_bytes(), "marker");
}

TEST_F(Commands, AboutAndUnknownCommandsLeaveTheStateAlone) {
    int about = 0;
    dialogs.about = [&](QWidget* owner) {
        EXPECT_EQ(owner, window);
        ++about;
        return 0;
    };
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_ABOUT);
    window->run_command(40008);  // no command has this id
    EXPECT_EQ(about, 1);
    EXPECT_FALSE(window->dirty());
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace chronomap::testing
