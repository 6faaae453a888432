/*
 * Opens the main window over a locations file, plays the user with keys, clicks, commands and
 * window switches, and compares what the widgets, the row model, the accessibility tree, the disk
 * and the allocation count then show. The file has to be written before the window is created,
 * because creating the window is what loads it. The fixture holds the shared state: the window,
 * the dialog replacements, the message boxes recorded so far and the answers they get, which must
 * be set before the step that raises a box. Checks that later lines rely on, such as a window that
 * is not null, are ASSERTs, so a failure stops the test there.
 */
#include <sys/stat.h>

#include <ostream>

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QTextDocument>

#include "platform/help.h"
#include "resources/menu.h"
#include "tests/support/paint_recorder.h"
#include "tests/ui/main/window/window_fixture.h"
#include "ui/main/layout.h"
#include "ui/main/list_model.h"

namespace chronomap::testing {
namespace {

using platform::IDCANCEL;
using platform::IDOK;
using testing_support::PaintRecorder;

TEST_F(WindowTest, ChildrenSitWhereTheFormulasPutThemInsideTheOuterRectangle) {
    write_locations(five_places());
    ASSERT_NE(open(), nullptr);

    EXPECT_EQ(window->frameGeometry(), QRect(28, 28, 307, 384));
    // Equal minimum and maximum sizes are what stop the user from resizing the window, which is
    // why the maximize button is absent too.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    QWidget* client = window->centralWidget();
    const auto expected = layout::child_rects(96, 96, client->width(), client->height());
    // The outer height of 384 includes the frame. What the frame adds, and then the menu bar, must
    // come off before the height left for the children is known.
    EXPECT_EQ(client->height(), 384 - (window->frameGeometry().height() - window->height()) -
                                    window->menuBar()->height());
    EXPECT_EQ(clock_line()->geometry(), expected.clock_line);
    EXPECT_EQ(box()->geometry(), expected.type_ahead);
    EXPECT_EQ(list()->geometry(), expected.list);
    EXPECT_EQ(status_line()->geometry(), expected.status_line);
    EXPECT_TRUE(list()->isVisible());
    EXPECT_TRUE(box()->isVisible());

    // Rows are 16 pixels high and span the list's width.
    EXPECT_EQ(row_rect(0).height(), 16);
    EXPECT_EQ(row_rect(0).width(), list()->viewport()->width());
    EXPECT_EQ(selection(), 0);
    EXPECT_TRUE(box()->hasFocus());
}

TEST_F(WindowTest, ListAndBoxStayHiddenUntilTheWindowIsShown) {
    window = MainWindow::create();
    ASSERT_NE(window, nullptr);
    // isHidden() is true only for a widget that was itself hidden, whereas isVisible() would be
    // false for all four children while their window is not shown. Only isHidden() can tell the
    // list and the box from the two lines here.
    EXPECT_TRUE(list()->isHidden());
    EXPECT_TRUE(box()->isHidden());
    EXPECT_FALSE(clock_line()->isHidden());
    EXPECT_FALSE(status_line()->isHidden());
}

TEST_F(WindowTest, WithoutAFileTheListIsEmptyAndTheLinesShowTheDefaultLocalRecord) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(window->locations().count(), 0);
    EXPECT_EQ(selection(), -1);
    // A one-digit hour is padded with a leading blank, and two blanks stand before the day.
    EXPECT_EQ(clock_line()->text(), " 2:30 PM  Mon");
    EXPECT_EQ(status_line()->text(), "Local TimeZone: GMT-5.00 Hrs+Daylight Savings");
    // Whatever face is installed, the whole line is shown, "+Daylight Savings"
    // included, and narrowed no further than that takes.
    EXPECT_LE(status_line()->fontMetrics().horizontalAdvance(status_line()->text()),
              status_line()->width());
    // A stretch of 100 is normal width and 0 means none was set, so only 1 to 99 means the font
    // was narrowed. In that case one percent more must already overflow the line, which shows that
    // the narrowing stopped as early as it could.
    const int stretch = status_line()->font().stretch();
    if (stretch > 0 && stretch < 100) {
        QFont wider = status_line()->font();
        wider.setStretch(stretch + 1);
        EXPECT_GT(QFontMetrics(wider).horizontalAdvance(status_line()->text()), status_line()->width());
    }
    // The mask drops the vertical flags, so only the horizontal alignment is compared.
    EXPECT_EQ(clock_line()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(status_line()->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(status_line()->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(WindowTest, KeepOnTopFromTheFileMakesTheWindowStayOnTop) {
    // The value 5 shows that the setting need not be 1 to take effect, and that it is not turned
    // into 1 on the way in.
    write_locations({}, Settings{5, 0});
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->settings().keep_on_top, 5);  // kept as read
}

TEST_F(WindowTest, ArrowAndPageKeysInTheBoxHandTheFocusToTheListWithoutMovingTheSelection) {
    write_locations(five_places());
    ASSERT_NE(open(), nullptr);
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        // The previous round left the focus in the list, so each key needs the box focused anew.
        box()->setFocus();
        box()->setText("bos");
        ASSERT_EQ(selected_name(), "Boston");
        QTest::keyClick(box(), key);
        // Waits rather than checks at once, so the focus may also arrive by a later event.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list()->hasFocus(); })) << key;
        EXPECT_EQ(selected_name(), "Boston") << key;
    }
    // The list has the key now: the next Down moves the selection.
    QTest::keyClick(list(), Qt::Key_Down);
    // Boston is row 2 and Brisbane row 3. Had any of the four keys moved the selection as well as
    // the focus, this Down would not start from Boston.
    EXPECT_EQ(selected_name(), "Brisbane");
    EXPECT_EQ(list()->currentIndex().row(), 3);
}

TEST_F(WindowTest, UpOnTheFirstRowGoesBackToTheBoxAndElsewhereMovesUp) {
    write_locations(five_places());
    ASSERT_NE(open(), nullptr);
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Down);
    ASSERT_EQ(selection(), 3);
    QTest::keyClick(list(), Qt::Key_Up);
    // Lets a queued focus change arrive before the check, so that an Up which wrongly left the
    // list from row 3 would be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(selection(), 2);
    EXPECT_TRUE(list()->hasFocus());

    // Two more Ups go from row 2 to row 1 to row 0. Only an Up pressed when row 0 is already
    // selected leaves the list, as the third one below does.
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Up);
    ASSERT_EQ(selection(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list()->hasFocus());  // Up onto item 0 stays in the list
    QTest::keyClick(list(), Qt::Key_Up);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box()->hasFocus(); }));
    EXPECT_EQ(selection(), 0);
}

TEST_F(WindowTest, TypingMovesTheSelectionToTheNextNameThatBeginsWithTheText) {
    write_locations(five_places());
    ASSERT_NE(open(), nullptr);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row_rect(2).center());
    ASSERT_EQ(selected_name(), "Boston");
    box()->setFocus();

    // Each text replaces the box's text in one edit.
    const std::pair<const char*, const char*> steps[] = {
        {"b", "Boston"},   {"br", "Brisbane"}, {"b", "Brisbane"}, {"s", "Sydney"},
        {"a", "Adelaide"}, {"", "Adelaide"},   {"x", "Adelaide"}, {"bo", "Boston"},
        {"bostonx", "Boston"}};
    // The search starts at the selected row and wraps round. From Boston "b" stays, "br" goes on
    // to Brisbane, and "b" then stays on Brisbane, where a search from the top would have gone
    // back to a row above it. From Sydney "a" wraps to Adelaide. An empty text, or one that no
    // name begins with, such as "x" or "bostonx", leaves the selection alone.
    for (const auto& [text, expected] : steps) {
        box()->setText(QString::fromLatin1(text));
        EXPECT_EQ(selected_name(), expected) << "after \"" << text << "\"";
        EXPECT_EQ(list()->currentIndex().row(), selection()) << "the view shows it";
    }
    EXPECT_TRUE(box()->hasFocus());
}

TEST_F(WindowTest, BoxTakesNoMoreTextThanItsWidthShows) {
    write_locations({place("Adelaide"), place(std::string(39, 'i').c_str())});
    ASSERT_NE(open(), nullptr);
    box()->setFocus();
    QTest::keyClicks(box(), QString(200, 'W'));
    // How many W's fit depends on the installed font, so the count is only bounded: more than 5,
    // but not all 200.
    const int shown = box()->text().size();
    EXPECT_GT(shown, 5);
    EXPECT_LT(shown, 200);
    EXPECT_LE(box()->fontMetrics().horizontalAdvance(box()->text()),
              box()->contentsRect().width());
    // The box is full now, so one more key must change nothing.
    QTest::keyClicks(box(), "W");
    EXPECT_EQ(box()->text().size(), shown);

    // A long paste keeps the start of what was pasted, as much as fits, and
    // what the box held before.
    box()->setText("Ad");
    // With the cursor between A and d, the paste must be trimmed in its own middle part: the A
    // before it and the d after it both survive, and the W's fill only the width that is left.
    box()->setCursorPosition(1);
    box()->insert(QString(10000, 'W'));
    const QString text = box()->text();
    EXPECT_TRUE(text.startsWith("AW")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("Wd")) << text.toStdString();
    EXPECT_GT(text.size(), 5);
    EXPECT_LE(box()->fontMetrics().horizontalAdvance(text), box()->contentsRect().width());

    // The search reads the first 39 characters: 45 i's in one edit find the
    // 39-letter name, which all 45 would not.
    box()->clear();
    // Neither the W's, which match no name, nor the "Ad" text, nor clearing the box moved the
    // selection off Adelaide, so a later 1 can only come from the i's.
    ASSERT_EQ(selection(), 0);
    box()->insert(QString(45, 'i'));
    // The letters are narrow enough for all 45 to fit. If the box had trimmed them, the next check
    // would not show that the search does its own cutting at 39.
    ASSERT_EQ(box()->text().size(), 45);
    EXPECT_EQ(selection(), 1);
}

// Activates a window of another kind, then the given one again.
[[nodiscard]] bool went_to_another_window_and_back(QWidget* window) {
    QWidget other;
    // The main window covers x 28 to 334 (28 + 307 - 1), so a window at x 400 hides none of it and
    // no row has to be redrawn for having been covered.
    other.setGeometry(400, 400, 100, 100);
    other.show();
    other.activateWindow();
    // Activation is granted by the window system some time after the request, so both directions
    // have to be waited for. The other window closes when it goes out of scope, after the given
    // one is active again.
    if (!QTest::qWaitForWindowActive(&other)) return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

TEST_F(WindowTest, ActivatingTheWindowPutsTheFocusInTheBox) {
    write_locations(five_places());
    ASSERT_NE(open(), nullptr);
    // Opening leaves the focus in the box, so it has to be moved away first, or the test would
    // pass without activation doing anything.
    list()->setFocus();
    ASSERT_TRUE(list()->hasFocus());

    ASSERT_TRUE(went_to_another_window_and_back(window));
    EXPECT_TRUE(box()->hasFocus());
}

// Rows look the same in an active and an inactive window: going to another
// window and back draws none of them again.
TEST_F(WindowTest, SwitchingToAnotherWindowAndBackDrawsNoRowAgain) {
    write_locations(five_places());
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Paints still due from opening must be over before the recorder starts to count.
    QTest::qWait(20);
    PaintRecorder painted(list()->viewport());

    ASSERT_TRUE(went_to_another_window_and_back(window));
    // Gives a late paint the chance to arrive, since a repaint is delivered by the event loop and
    // not at the moment of the switch.
    QTest::qWait(20);
    EXPECT_EQ(painted.paints, 0);
}

// The clock texts from the top row to the bottom, read from the model, so they can be compared
// without waiting for a paint.
QStringList row_clock_texts(QAbstractItemModel& rows) {
    QStringList texts;
    for (int i = 0; i < rows.rowCount(); ++i)
        texts << rows.index(i, 0).data(LocationListModel::ClockTextRole).toString();
    return texts;
}

// The computer clock runs into 01:00 of the Sunday on which the Local
// record's daylight saving starts, when the zone line gains it and the clock
// line, an hour behind since midnight, agrees with the clock again. The tick
// must come on the minute, not up to a minute late, and turn the rows and
// both lines over at once.
TEST_F(WindowTest, RowsAndBothLinesTurnToTheNewMinuteTogetherAndDaylightSavingStartsOnTime) {
    write_locations({place("Adelaide", 9.5f), place("Berlin", 1.0f), place("Boston", -5.0f)});
    // Months count from 0, so 2 is March. The clock starts a second and a half before the minute,
    // which is all the time the window has to open and pass the checks that describe the old
    // minute.
    set_running_clock({2026, 2, 8, 0, 59, 58, 500});
    ASSERT_NE(open(), nullptr);
    QAbstractItemModel& rows = *list()->model();
    ASSERT_EQ(clock_line()->text(), "11:59 PM  Sat") << "the window took too long to open";
    EXPECT_EQ(status_line()->text(), "Local TimeZone: GMT-5.00 Hrs");
    // The rows follow from 4:59 in Greenwich: plus 9:30 is 14:29 in Adelaide, plus 1 is 5:59 in
    // Berlin, and minus 5 is 23:59 of the day before in Boston. One minute later the Local
    // record's line gains an hour, 5:00 - 5 + 1 = 1:00, while Boston's row goes to 0:00.
    EXPECT_EQ(row_clock_texts(rows),
              QStringList({" 2:29 PM  Sun", " 5:59 AM  Sun", "11:59 PM  Sat"}));
    const QImage before = list()->viewport()->grab().toImage();

    PaintRecorder painted(list()->viewport());
    // Each check runs in the event loop between ticks, never inside one: the
    // rows, the clock line and the zone line must be seen to change as one.
    bool seen_apart = false;
    // The condition runs again and again until the zone line gains its ending, comparing the three
    // signs each time. The limit of 5000 ms leaves room for the second and a half to the tick, but
    // is far too short for a tick that comes a minute late.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const bool dst = status_line()->text().endsWith("+Daylight Savings");
            const bool clock_moved = clock_line()->text() == " 1:00 AM  Sun";
            const bool rows_moved = row_clock_texts(rows).last() == "12:00 AM  Sun";
            if (dst != clock_moved || dst != rows_moved) seen_apart = true;
            return dst;
        },
        5000));
    EXPECT_FALSE(seen_apart);
    EXPECT_EQ(clock_line()->text(), " 1:00 AM  Sun");
    EXPECT_EQ(status_line()->text(), "Local TimeZone: GMT-5.00 Hrs+Daylight Savings");
    EXPECT_EQ(row_clock_texts(rows),
              QStringList({" 2:30 PM  Sun", " 6:00 AM  Sun", "12:00 AM  Sun"}));
    // The model and the labels change before the list is painted, so the paint needs a wait of its
    // own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted.paints > 0; }));
    EXPECT_TRUE(painted.region.contains(list()->viewport()->rect()));
    EXPECT_NE(list()->viewport()->grab().toImage(), before);
}

TEST_F(WindowTest, RowsKeepTheMinuteTheLinesShowUntilTheNextTick) {
    write_locations(five_places());
    ASSERT_NE(open(), nullptr);
    const QModelIndex boston = list()->model()->index(2, 0);
    ASSERT_EQ(boston.data(LocationListModel::ClockTextRole).toString(), " 1:30 PM  Mon");
    // The clock has moved on, but no tick has come: a row drawn now must not
    // show a later minute than the clock line.
    set_fixed_clock({1995, 6, 10, 14, 31, 0, 5});
    QCoreApplication::processEvents();
    EXPECT_EQ(clock_line()->text(), " 2:30 PM  Mon");
    EXPECT_EQ(boston.data(LocationListModel::ClockTextRole).toString(), " 1:30 PM  Mon");
    // The spoken text leaves out the padding blank and the double blank of the clock text.
    EXPECT_EQ(boston.data(Qt::AccessibleTextRole).toString(), "Boston, 1:30 PM Mon");
}

// What a tooltip shows, markup taken as Qt takes it.
QString shown_tip(const QModelIndex& index) {
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (!Qt::mightBeRichText(tip)) return tip;
    // Markup is resolved here as a tooltip would resolve it. A name holding tags comes back whole
    // only if the model escaped it; raw tags would vanish.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST_F(WindowTest, RowsTellTheirWholeNameAndZoneInATooltipAndTheirTimeToScreenReaders) {
    const std::string long_name = "Llanfairpwllgwyngyllgogerychwyrndrobwll";  // 39, cut in the row
    write_locations({place("Tokyo", 9.0f), place(long_name.c_str(), 0.0f), place("<b>x</b>")});
    ASSERT_NE(open(), nullptr);
    // The rows are in name order and not in the order written: Tokyo was written first but is
    // last, and the name starting with a bracket sorts before the letters.
    const QModelIndex tokyo = list()->model()->index(2, 0);
    ASSERT_EQ(tokyo.data(Qt::DisplayRole).toString(), "Tokyo");
    // The Local record is at -5 plus one hour of daylight saving, so Tokyo is 9 - (-4) = 13 hours
    // ahead. 14:30 plus 13 hours is 3:30 on Tuesday, hence "tomorrow". A place at 0 is 4 hours
    // ahead, at 18:30 the same day.
    EXPECT_EQ(shown_tip(tokyo), "Tokyo\nGMT+9.00, 13 hours ahead, tomorrow");
    EXPECT_EQ(tokyo.data(Qt::AccessibleTextRole).toString(), "Tokyo, 3:30 AM Tue");
    EXPECT_EQ(shown_tip(list()->model()->index(1, 0)),
              QString::fromStdString(long_name) + "\nGMT+0.00, 4 hours ahead, today");
    // A name is shown as typed, never as markup.
    EXPECT_EQ(shown_tip(list()->model()->index(0, 0)), "<b>x</b>\nGMT+0.00, 4 hours ahead, today");
}

TEST_F(WindowTest, AnEmptyListSaysHowToBeginUntilAPlaceIsAdded) {
    // Dark pixels inside the list's viewport: the hint's text (no row is drawn).
    const auto inked = [this] {
        const QImage image = list()->viewport()->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160) return true;
        return false;
    };
    write_locations({});
    dialogs.location = [](QWidget*, const LocationDialogRequest& r) -> std::optional<Location> {
        // The request's record is const, so the replacement dialog edits a copy and returns it as
        // the accepted result.
        Location added = r.record;
        // Five bytes are the four letters and the terminating zero.
        std::memcpy(added.name, "Oslo", 5);
        return added;
    };
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(list()->accessibleDescription(), "Edit > Add (Ctrl+A) adds a place");
    EXPECT_TRUE(inked());

    window->run_command(resources::IDM_ADD);
    ASSERT_EQ(window->locations().count(), 1);
    // Only the description is checked now, because the new row's own text is dark too and the
    // pixel test could not tell it from the hint.
    EXPECT_EQ(list()->accessibleDescription(), "");
}

TEST_F(WindowTest, ScreenReadersHearTheControlsNamesAndTheLinesTexts) {
    write_locations({place("Tokyo", 9.0f)});
    ASSERT_NE(open(), nullptr);
    const auto name_of_widget = [](QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        // A widget without an accessibility interface then fails with a readable text instead of a
        // null pointer being used.
        return iface != nullptr ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    EXPECT_EQ(name_of_widget(box()), "Find a place");
    EXPECT_EQ(name_of_widget(list()), "Places");
    EXPECT_EQ(name_of_widget(clock_line()), " 2:30 PM  Mon");
    EXPECT_EQ(name_of_widget(status_line()), "Local TimeZone: GMT-5.00 Hrs+Daylight Savings");
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->childCount(), 1);
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name), "Tokyo, 3:30 AM Tue");
}

TEST_F(WindowTest, OnlyTheFocusedWidgetSaysItHasTheFocusTheListsCurrentRowOnlyWhileTheListHasIt) {
    write_locations({place("Adelaide"), place("Berlin"), place("Boston")});
    dialogs.location = [](QWidget*, const LocationDialogRequest& r) -> std::optional<Location> {
        Location added = r.record;
        // Seven bytes include the terminating zero. Aachen sorts before Adelaide, so adding it
        // shifts every existing row down by one.
        std::memcpy(added.name, "Aachen", 7);
        return added;
    };
    ASSERT_NE(open(), nullptr);
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->childCount(), 3);
    // Counts the rows anew on each call, so it stays right after a row is added.
    const auto focused_rows = [&] {
        std::vector<int> focused;
        for (int i = 0; i < rows->childCount(); ++i)
            if (rows->child(i)->state().focused) focused.push_back(i);
        return focused;
    };
    // Typing selects Berlin, row 1, while the focus is in the box. That is the case in question: a
    // current row that must not claim the focus.
    box()->setText("ber");
    box()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box()->hasFocus(); }));
    ASSERT_EQ(selection(), 1);
    EXPECT_EQ(focused_rows(), std::vector<int>{});
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(box())->state().focused);
    EXPECT_EQ(rows->focusChild(), nullptr);
    // Still read as before: the selected row, its text and role.
    EXPECT_TRUE(rows->child(1)->state().selected);
    EXPECT_EQ(rows->child(1)->role(), QAccessible::ListItem);
    EXPECT_EQ(rows->child(1)->text(QAccessible::Name),
              list()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString());
    EXPECT_EQ(rows->indexOfChild(rows->child(2)), 2);

    list()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->hasFocus(); }));
    EXPECT_EQ(focused_rows(), std::vector<int>{1});
    EXPECT_EQ(rows->focusChild(), rows->child(1));
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(focused_rows(), std::vector<int>{2});

    // A row added before the others: each row reads its own place, and the
    // current one is still the only one focused.
    window->run_command(resources::IDM_ADD);
    // Row numbers have shifted by now, so an accessible child that still held on to its old place
    // would read the wrong name in the loop below.
    ASSERT_EQ(rows->childCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows->child(i)->text(QAccessible::Name),
                  list()->model()->index(i, 0).data(Qt::AccessibleTextRole).toString());
    list()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->hasFocus(); }));
    // Compared with the list's own current row, whichever one the add made current.
    EXPECT_EQ(focused_rows(), std::vector<int>{list()->currentIndex().row()});
}

TEST_F(WindowTest, MovesAfterPlacingAreKept) {
    ASSERT_NE(open(), nullptr);
    const QSize size = window->frameGeometry().size();
    for (const QPoint to : {QPoint(140, 90), QPoint(60, 200), QPoint(300, 10)}) {
        window->move(to);
        QCoreApplication::processEvents();
        // For a top-level window move() places the frame and not the client area, so the target
        // can be compared with the frame's corner directly. A window that put itself back at 28,
        // 28 would fail in each round.
        EXPECT_EQ(window->frameGeometry(), QRect(to, size));
    }
}

TEST_F(WindowTest, ListKeepsItsSelectionAgainstCtrlClickAndClicksBelowTheRows) {
    write_locations({place("Adelaide"), place("Berlin"), place("Boston")});
    ASSERT_NE(open(), nullptr);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row_rect(1).center());
    ASSERT_EQ(selection(), 1);
    // In Qt's ordinary single selection, Ctrl+click on the selected row deselects it, and
    // Ctrl+Space does the same from the keyboard. The list must always keep one row selected once
    // it has one, so both are tried.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      row_rect(1).center());
    EXPECT_EQ(selection(), 1);
    // The selection model is asked directly as well, because a row can stay current after it has
    // been deselected.
    EXPECT_TRUE(list()->selectionModel()->isRowSelected(1, {}));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      QPoint(10, list()->viewport()->height() - 3));
    EXPECT_TRUE(list()->selectionModel()->isRowSelected(1, {}));
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(list()->selectionModel()->isRowSelected(1, {}));
    // Letters typed into the list do not search it.
    QTest::keyClick(list(), Qt::Key_A);
    // Qt's built-in keyboard search would have gone to Adelaide, row 0.
    EXPECT_EQ(selection(), 1);
}

TEST_F(WindowTest, DoubleClickOpensTheClickedPlaceButEnterInTheListDoesNot) {
    write_locations({place("Adelaide"), place("Berlin"), place("Boston")});
    std::vector<std::string> opened;
    dialogs.location = [&](QWidget*, const LocationDialogRequest& r) {
        opened.push_back(name_of(&r.record));
        // An empty result is a cancelled dialog, so the records stay as they were and only the
        // opened name is noted.
        return std::optional<Location>();
    };
    ASSERT_NE(open(), nullptr);
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_TRUE(opened.empty()) << "Enter is the accelerator table's, not the list's";

    // A real double click begins with a plain click, which selects the row. The count of one below
    // shows that the pair opens the place once and not twice.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row_rect(2).center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, row_rect(2).center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "Boston");
    EXPECT_TRUE(box()->hasFocus());
}

// Rows as the delegate draws them, at the list's width.
class RowDrawing : public WindowTest {
protected:
    QImage draw(int row, QStyle::State state) {
        QStyleOptionViewItem option;
        option.initFrom(list()->viewport());
        option.widget = list();
        option.rect = QRect(0, 0, 250, 16);
        // initFrom() copies the viewport's live state, including its focus and whether its window
        // is active. Replacing that state makes the picture depend only on the flags the caller
        // passes.
        option.state = QStyle::State_Enabled | state;
        QImage image(option.rect.size(), QImage::Format_RGB32);
        // Any pixel the delegate leaves unpainted stays magenta, so it cannot pass for a
        // background colour.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        list()->itemDelegate()->paint(&painter, option, list()->model()->index(row, 0));
        return image;
    }
    QColor colour(QPalette::ColorRole role) const {
        // The active group is read whatever the window's state, since rows look the same in active
        // and inactive windows.
        return list()->palette().color(QPalette::Active, role);
    }
};

TEST_F(RowDrawing, SelectedRowIsDrawnInHighlightColoursOverBothColumns) {
    write_locations({place("Oslo", 1.0f)});
    ASSERT_NE(open(), nullptr);
    // The name column covers x 0 to 128 and the time column 129 to 249, that is 129 + 121 = 250
    // pixels. The points tested are on y 15, the bottom line of the row, on both sides of the
    // boundary.
    const QImage plain = draw(0, {});
    const QImage selected = draw(0, QStyle::State_Selected);
    // Corners of the name column and of the time column carry no glyph.
    for (QPoint p : {QPoint(0, 15), QPoint(128, 15), QPoint(129, 15), QPoint(249, 15)}) {
        EXPECT_EQ(plain.pixelColor(p), colour(QPalette::Base)) << p.x();
        EXPECT_EQ(selected.pixelColor(p), colour(QPalette::Highlight)) << p.x();
    }
    // Text in both columns, in the highlight text colour.
    auto has = [](const QImage& img, QRect r, QColor c) {
        // One exact match is enough, because smoothing blends the edges of the glyphs with the
        // background.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixelColor(x, y) == c) return true;
        return false;
    };
    EXPECT_TRUE(has(selected, QRect(0, 0, 129, 16), colour(QPalette::HighlightedText)));
    EXPECT_TRUE(has(selected, QRect(129, 0, 121, 16), colour(QPalette::HighlightedText)));
}

TEST_F(RowDrawing, LongNameIsCutAtTheNameColumn) {
    write_locations({place("A", 1.0f), place("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 1.0f)});
    ASSERT_NE(open(), nullptr);
    const QImage shortname = draw(0, {});
    const QImage longname = draw(1, {});
    // Left of N the names differ; from N on both rows show the same clock text.
    EXPECT_NE(shortname.copy(0, 0, 129, 16), longname.copy(0, 0, 129, 16));
    // Both records have the same offset, so their time columns must agree pixel for pixel. A W
    // that ran past x 128 would show up here.
    EXPECT_EQ(shortname.copy(129, 0, 121, 16), longname.copy(129, 0, 121, 16));
}

TEST_F(RowDrawing, FocusChangesOnlyTheFrameAroundTheRow) {
    write_locations({place("Oslo", 1.0f)});
    ASSERT_NE(open(), nullptr);
    for (QStyle::State selected : {QStyle::State_None, QStyle::State_Selected}) {
        const QImage without = draw(0, selected);
        const QImage with = draw(0, selected | QStyle::State_HasFocus);
        // Counting the changed pixels keeps the test from passing when focus draws nothing at all.
        int changed = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 250; ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    ++changed;
                    EXPECT_TRUE(x == 0 || x == 249 || y == 0 || y == 15) << x << "," << y;
                }
        EXPECT_GT(changed, 0);
    }
}

TEST_F(WindowTest, ClosingWithNothingChangedWritesNothing) {
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(window->close());
    // The default Local record exists only in memory: just opening and closing must not create the
    // file.
    EXPECT_FALSE(exists());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, ClosingAfterAConfirmedChangeWritesTheFileAndAsksNothing) {
    dialogs.location = accept_unchanged;
    ASSERT_NE(open(), nullptr);
    // The dialog hands back the record as it was, yet the window counts as changed. Accepting the
    // dialog is what marks it, not a comparison of the records.
    window->run_command(resources::IDM_LOCAL_ZONE);
    ASSERT_TRUE(window->dirty());
    EXPECT_TRUE(window->close());
    const std::string bytes = file_bytes();
    // The settings take the first 4 bytes and the Local record follows at offset 4. That leaves 80
    // - 4 = 76 bytes for it, with nothing after it because there are no places.
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
    const Location local = make_default_local();
    EXPECT_EQ(std::memcmp(bytes.data() + 4, &local, sizeof local), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, FailedSaveAtCloseAsksAndCancelKeepsTheWindowOpen) {
    dialogs.location = accept_unchanged;
    ASSERT_NE(open(), nullptr);
    window->run_command(resources::IDM_LOCAL_ZONE);
    ASSERT_EQ(::mkdir(kLocationsFile, 0755), 0);  // nothing can be written there

    answers = {IDCANCEL};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "The locations could not be saved to chronomp.dat: Is a directory.\nClose anyway and "
              "lose the changes?");
    EXPECT_EQ(boxes[0].caption, "Save");
    // Cancel is the default: Return keeps the window and the changes.
    EXPECT_EQ(boxes[0].style,
              platform::MB_ICONQUESTION | platform::MB_OKCANCEL | platform::MB_DEFBUTTON2);

    // The directory is still in the way, so this close fails to save once more. This time the
    // answer gives up the changes and the window goes.
    answers = {IDOK};
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, FailedSaveCommandSaysSoAndKeepsTheChangesMarked) {
    dialogs.location = accept_unchanged;
    ASSERT_NE(open(), nullptr);
    window->run_command(resources::IDM_LOCAL_ZONE);
    ASSERT_EQ(::mkdir(kLocationsFile, 0755), 0);

    window->run_command(resources::IDM_SAVE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The locations could not be saved to chronomp.dat: Is a directory");
    EXPECT_EQ(boxes[0].caption, "Save");
    EXPECT_EQ(boxes[0].style, platform::MB_ICONSTOP);
    EXPECT_TRUE(window->dirty());

    // With the directory gone the same command can succeed. That works only because the failed
    // save left the changes marked, and the box count shows that success is reported by silence.
    ASSERT_EQ(::rmdir(kLocationsFile), 0);
    window->run_command(resources::IDM_SAVE);
    EXPECT_FALSE(window->dirty());
    EXPECT_EQ(file_bytes().size(), 80u);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(WindowTest, DestroyingTheWindowReleasesEveryRecordOnce) {
    write_locations({place("Adelaide"), place("Berlin"), place("Boston")});
    const Location predefined[2] = {place("Paris", 1.0f), place("Rome", 1.0f)};
    ASSERT_TRUE(write_predefined(predefined, 2, kPredefinedFile).ok());
    // Counted before opening, so that only what the window allocates is measured. The two
    // predefined places share one allocation, the table, which is why five and not six are added.
    const long live = alloc_testing::live();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(alloc_testing::live(), live + 5);  // three places, the Local record, the table
    platform::open_help(window);
    delete window;
    // The window is already deleted, so the shared pointer is cleared to keep anything later from
    // using it.
    window = nullptr;
    EXPECT_EQ(alloc_testing::live(), live);
    EXPECT_FALSE(platform::help_is_open());
}

struct LoadFailure {
    const char* what;
    bool with_places;  // else only predef.dat
    // Counted from 1, starting when the failures are switched on just before the window is
    // created.
    long failing_allocation;
    const char* message;
};

// GoogleTest finds this by its name and argument types and prints the case by it, instead of
// dumping the struct's bytes.
void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.what; }

class LoadFailures : public WindowTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailures, ShowTheLoadErrorAndLeaveNoWindowNoFileAndNoRecord) {
    const LoadFailure& c = GetParam();
    if (c.with_places) write_locations({place("Adelaide"), place("Berlin"), place("Boston")});
    const Location predefined[1] = {place("Paris", 1.0f)};
    ASSERT_TRUE(write_predefined(predefined, 1, kPredefinedFile).ok());
    const std::string before = file_bytes();
    const long live = alloc_testing::live();

    // Failures are on only around create(), and 0 turns them off before the checks, so the test's
    // own allocations are not hit.
    alloc_testing::fail_from(c.failing_allocation);
    window = MainWindow::create();
    alloc_testing::fail_from(0);
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, "Load Error");
    EXPECT_EQ(boxes[0].style, platform::MB_ICONINFORMATION);
    // Whatever was loaded before the failure must have been released again, so the count is back
    // where it started.
    EXPECT_EQ(alloc_testing::live(), live);
    EXPECT_EQ(file_bytes(), before);
    EXPECT_EQ(exists(), c.with_places);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailures,
    ::testing::Values(
        LoadFailure{"ThirdPlace", true, 3, "Insufficient memory to load all locations"},
        // No chronomp.dat: the default Local record, then the table.
        LoadFailure{"PredefinedTable", false, 2,
                    "Insufficient memory to load all predefined locations"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(WindowTest, MenuBarHoldsEveryItemAndItsItemsRunTheirCommands) {
    dialogs.location = accept_unchanged;
    ASSERT_NE(open(), nullptr);
    const QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    QAction* save = nullptr;
    QAction* exit = nullptr;
    for (int m = 0; m < 3; ++m) {
        const resources::Menu& menu = resources::kMainMenu[m];
        EXPECT_EQ(menus[m]->text(), QString::fromLatin1(menu.title));
        const QList<QAction*> items = menus[m]->menu()->actions();
        // Must stop the test on a mismatch, since the loop below uses the same index for the table
        // and for the actions.
        ASSERT_EQ(items.size(), menu.count);
        for (int i = 0; i < menu.count; ++i) {
            // A null text in the table stands for a separator. It has to be skipped before the
            // text is converted and compared.
            if (menu.items[i].text == nullptr) {
                EXPECT_TRUE(items[i]->isSeparator());
                continue;
            }
            EXPECT_EQ(items[i]->text(), QString::fromLatin1(menu.items[i].text));
            if (menu.items[i].id == resources::IDM_SAVE) save = items[i];
            if (menu.items[i].id == resources::IDM_EXIT) exit = items[i];
        }
    }
    ASSERT_NE(save, nullptr);
    ASSERT_NE(exit, nullptr);
    // Marks the window as changed, so that the save item has something to write. Exit then finds
    // nothing unsaved and can close the window straight away.
    window->run_command(resources::IDM_LOCAL_ZONE);
    save->trigger();
    EXPECT_FALSE(window->dirty());
    EXPECT_TRUE(exists());
    exit->trigger();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace chronomap::testing
