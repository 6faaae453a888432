// The Location dialog: what it shows, how its lists react, and what OK and
// Cancel give back.
#include <clocale>

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialog_fixture.h"
#include "platform/help.h"
#include "platform/screen_testing.h"
#include "tests/support/comma_locale.h"
#include "text/cp1252.h"
#include "ui/dialogs/location_dialog.h"
#include "ui/dialogs/place_popup.h"
#include "zone/clock_testing.h"

namespace chronomap::testing {
namespace {

// The places the dialogs find are a small fixture's, read on first use.
const bool kFixtureGazetteer = setenv("CHRONOMAP_GAZETTEER", CHRONOMAP_PLACES_FIXTURE, 1) == 0;

using platform::TemplateCombo;

// The six combos come in the order start week, weekday, month, then end week, weekday, month.
// Lines count from 0, so {1, 0, 2} is the second Sunday in March, and -1 means that no line is
// chosen.
std::vector<int> rule_lines(const LocationDialog& d) {
    std::vector<int> v;
    for (int i = 0; i < 6; ++i) v.push_back(d.rule_combo(i)->currentIndex());
    return v;
}
std::vector<bool> rules_enabled(const LocationDialog& d) {
    std::vector<bool> v;
    for (int i = 0; i < 6; ++i) v.push_back(d.rule_combo(i)->isEnabled());
    return v;
}
const std::vector<bool> kAllOn(6, true), kAllOff(6, false);
const std::vector<int> kNoLines(6, -1);

// Presses OK as the button does; true when the dialog closed accepted.
bool press_ok(LocationDialog& d) {
    // Clears the result first, so that an accepted result from an earlier press cannot be taken
    // for this one. Calling accept() directly also works on a dialog that was never shown.
    d.setResult(QDialog::Rejected);
    d.accept();
    return d.result() == QDialog::Accepted;
}

// Opens the list, leaves it on line, closes it; the close-up arrives queued.
// Qt opens no list for an empty combo, so there is nothing to close then.
void close_list_on(TemplateCombo* combo, int line) {
    // The list has to be open before the line changes, since a line changed in a closed list
    // copies nothing. When the line is already current only the closing is left, which is how
    // tests choose the same line twice.
    combo->showPopup();
    if (line != combo->currentIndex()) combo->setCurrentIndex(line);
    combo->hidePopup();
    // Without this the queued close-up would still be waiting when the caller checks the controls.
    drain_posted_events();
}

class LocationDialogTest : public DialogTest {
protected:
    // The request points into predefined and does not own it. Tests change its elements before
    // making the dialog, and the vector must not be resized while a dialog may still read it.
    LocationDialogRequest request(const Location& record, bool adding = false) {
        return {record, predefined.data(), static_cast<std::int16_t>(predefined.size()), adding};
    }
    // File order on purpose not the order of the names.
    std::vector<Location> predefined = {
        place("Zurich", 1.0f, kMethodEuropean),
        place("amsterdam", 1.0f, kMethodEuropean),
        place("Berlin", 1.0f, kMethodEuropean),
        place("Adelaide", 9.5f, kMethodOther),
    };
};

TEST_F(LocationDialogTest, DefaultLocalRecordOpensWithItsRuleShownAndLocked) {
    Location local = make_default_local();
    LocationDialog d(nullptr, request(local));
    EXPECT_EQ(d.windowTitle(), "Local Time Zone Settings");
    EXPECT_EQ(d.location_combo()->currentText(), "Local");
    EXPECT_EQ(d.hours_edit()->text(), "-5.00");
    EXPECT_TRUE(d.observe_box()->isChecked());
    EXPECT_EQ(d.method_combo()->currentText(), "North American Rule");
    EXPECT_EQ(rule_lines(d), (std::vector<int>{1, 0, 2, 0, 0, 10}));  // Second Sun Mar, First Sun Nov
    EXPECT_EQ(rules_enabled(d), kAllOff);
    EXPECT_FALSE(d.start_date_edit()->isEnabled());
    EXPECT_FALSE(d.end_date_edit()->isEnabled());
    // "Local" is only text in the edit field. No line of the list is chosen, although the combo
    // shows a name.
    EXPECT_EQ(d.location_combo()->currentIndex(), -1);

    d.show();
    d.activateWindow();
    // Focus is given only in an active window, and activation arrives later through the event
    // loop, so the focus check has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(QApplication::focusWidget(), d.location_combo());
}

TEST_F(LocationDialogTest, BlankRecordOpensEmptyWithOnlyCheckBoxAndMethodUsable) {
    Location blank = make_blank();
    LocationDialog d(nullptr, request(blank));
    EXPECT_EQ(d.windowTitle(), "Location Time Zone Setup");
    EXPECT_EQ(d.location_combo()->currentText(), "");
    EXPECT_EQ(d.hours_edit()->text(), "0.00");
    EXPECT_FALSE(d.observe_box()->isChecked());
    EXPECT_EQ(d.method_combo()->currentIndex(), -1);
    EXPECT_EQ(rule_lines(d), kNoLines);
    EXPECT_EQ(rules_enabled(d), kAllOff);
    EXPECT_FALSE(d.start_date_edit()->isEnabled());
    EXPECT_TRUE(d.observe_box()->isEnabled());
    EXPECT_TRUE(d.method_combo()->isEnabled());
}

TEST_F(LocationDialogTest, FixedDatesRecordShowsBothTextsAndNoRule) {
    Location r = place("Santiago", -4.0f);
    r.observes_dst = 1;
    r.dst_method = kMethodFixed;
    // The lengths include the closing NUL: "oct 9" is five characters and takes 6 bytes, "mar 12"
    // is six and takes 7.
    std::memcpy(r.dst_start, "oct 9", 6);
    std::memcpy(r.dst_end, "mar 12", 7);
    // Months count from 0 here, so {9, 9} is 9 October and {2, 12} is 12 March, the same days as
    // the texts copied above.
    set_fixed_date(r.dst_start, {9, 9});
    set_fixed_date(r.dst_end, {2, 12});
    LocationDialog d(nullptr, request(r));
    EXPECT_EQ(d.method_combo()->currentText(), "Fixed Dates");
    EXPECT_EQ(d.start_date_edit()->text(), "oct 9");
    EXPECT_EQ(d.end_date_edit()->text(), "mar 12");
    EXPECT_TRUE(d.start_date_edit()->isEnabled());
    EXPECT_TRUE(d.end_date_edit()->isEnabled());
    EXPECT_EQ(rule_lines(d), kNoLines);  // the text bytes are no lines
    EXPECT_EQ(rules_enabled(d), kAllOff);
}

TEST_F(LocationDialogTest, TabFromTheStartDateGoesToTheEndDateAndThenHelp) {
    Location r = place("Santiago", -4.0f);
    r.observes_dst = 1;
    // Fixed dates leave both date edits enabled. Tab passes over a disabled control, so the order
    // checked below could not be seen with a preset rule.
    r.dst_method = kMethodFixed;
    LocationDialog d(nullptr, request(r));
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.start_date_edit()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(d.start_date_edit(), Qt::Key_Tab);
    EXPECT_EQ(d.focusWidget(), d.end_date_edit());
    QTest::keyClick(d.end_date_edit(), Qt::Key_Tab);
    EXPECT_EQ(d.focusWidget(), d.control(resources::IDC_HELP));
}

TEST_F(LocationDialogTest, TextsAreShownFromTheirStartSoNoSignIsScrolledAway) {
    Location r = place("Quetzaltenango", -11.75f);
    r.dst_method = kMethodFixed;
    std::memcpy(r.dst_start, "sep 30", 7);
    LocationDialog d(nullptr, request(r));
    d.show();
    EXPECT_EQ(d.hours_edit()->text(), "-11.75");
    // A line edit puts its cursor at the end when text is set and scrolls to keep it in view. In a
    // narrow field that could hide the minus of "-11.75", so the cursor has to be moved back to 0.
    EXPECT_EQ(d.hours_edit()->cursorPosition(), 0);
    EXPECT_EQ(d.start_date_edit()->cursorPosition(), 0);
}

TEST_F(LocationDialogTest, ALongNameOpensShownFromItsStart) {
    Location r = place("South Georgia & South Sandwich Islands", -2.0f);
    LocationDialog d(nullptr, request(r));
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QLineEdit* field = d.location_combo()->lineEdit();
    ASSERT_EQ(field->text(), "South Georgia & South Sandwich Islands");
    // The whole name is selected and the cursor is still at 0, so the selection has to run
    // backwards from the end. A plain selectAll() would leave the cursor at the end and scroll the
    // start of a long name out of view.
    EXPECT_EQ(field->selectedText(), field->text()) << "typing replaces it, as before";
    EXPECT_EQ(field->cursorPosition(), 0);
    // The caret, and so the text's start, sits at the field's left edge.
    EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), field->width() / 4);
}

TEST_F(LocationDialogTest, OtherRuleWithoutDaylightSavingShowsEmptyButUsableRules) {
    Location r = place("Perth", 8.0f);
    r.observes_dst = 0;
    r.dst_method = kMethodOther;
    // A start date is stored on purpose: the empty combos below then show that the dialog leaves
    // it out, not that there was nothing to show.
    set_rule_date(r.dst_start, {1, 1, 1});
    LocationDialog d(nullptr, request(r));
    EXPECT_FALSE(d.observe_box()->isChecked());
    EXPECT_EQ(d.method_combo()->currentIndex(), -1);
    EXPECT_EQ(rule_lines(d), kNoLines);
    EXPECT_EQ(rules_enabled(d), kAllOn);
    EXPECT_FALSE(d.start_date_edit()->isEnabled());
}

TEST_F(LocationDialogTest, ClosingTheMethodListSwitchesRulesAndDates) {
    Location r = place("Adelaide", 9.5f, kMethodOther);
    // {0, 0, 9} is the first Sunday in October, and {3, 0, 2} uses the same week line for March as
    // the European rule further down.
    set_rule_date(r.dst_start, {0, 0, 9});
    set_rule_date(r.dst_end, {3, 0, 2});
    LocationDialog d(nullptr, request(r));
    d.show();
    ASSERT_EQ(rule_lines(d), (std::vector<int>{0, 0, 9, 3, 0, 2}));

    // Other Rule again, unchanged: the rule shown is cleared.
    close_list_on(d.method_combo(), kMethodOther);
    EXPECT_EQ(rule_lines(d), kNoLines);
    EXPECT_EQ(rules_enabled(d), kAllOn);

    // Fixed Dates keeps what the date edits hold and takes the focus there.
    d.start_date_edit()->setText("apr 2");
    // The text was set while the edits were still disabled, which setText() allows. Choosing Fixed
    // Dates must enable the edits without clearing them.
    close_list_on(d.method_combo(), kMethodFixed);
    EXPECT_EQ(d.start_date_edit()->text(), "apr 2");
    EXPECT_TRUE(d.start_date_edit()->isEnabled());
    EXPECT_TRUE(d.end_date_edit()->isEnabled());
    EXPECT_EQ(rules_enabled(d), kAllOff);
    EXPECT_EQ(d.focusWidget(), d.start_date_edit());

    // A preset fills the rule, locks it and empties the dates.
    close_list_on(d.method_combo(), kMethodEuropean);
    EXPECT_EQ(rule_lines(d), (std::vector<int>{3, 0, 2, 3, 0, 9}));
    EXPECT_EQ(rules_enabled(d), kAllOff);
    EXPECT_EQ(d.start_date_edit()->text(), "");
    EXPECT_FALSE(d.start_date_edit()->isEnabled());

    // Only the controls change; the working record takes them at OK.
    EXPECT_EQ(d.working().dst_method, kMethodOther);
}

TEST_F(LocationDialogTest, MethodChosenWithArrowKeysWhileClosedLeavesRuleEmptyAndOkRefused) {
    Location blank = make_blank();
    LocationDialog d(nullptr, request(blank));
    d.show();
    // A name and the check box are set first, so that the empty rule is the only thing left for OK
    // to refuse.
    d.location_combo()->setEditText("Denver");
    d.observe_box()->setChecked(true);
    d.method_combo()->setFocus();
    // The arrow key changes the method without opening the list, so there is no close-up, and it
    // is the close-up that fills the six rule combos from a preset.
    QTest::keyClick(d.method_combo(), Qt::Key_Down);
    drain_posted_events();
    ASSERT_EQ(d.method_combo()->currentText(), "North American Rule");
    EXPECT_EQ(rule_lines(d), kNoLines);

    EXPECT_FALSE(press_ok(d));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Rule incomplete");
    EXPECT_EQ(boxes[0].caption, "Rule");
    EXPECT_EQ(boxes[0].style, platform::MB_ICONSTOP);
    EXPECT_EQ(boxes[0].owner, &d);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.working().dst_method, kMethodNorthAmerican) << "stored as read";
}

TEST_F(LocationDialogTest, PredefinedLinesAreSortedIgnoringCaseAndCopyTheirOwnRecord) {
    Location blank = make_blank();
    LocationDialog d(nullptr, request(blank));
    d.show();
    QStringList lines;
    for (int i = 0; i < d.location_combo()->count(); ++i) lines << d.location_combo()->itemText(i);
    EXPECT_EQ(lines, (QStringList{"Adelaide", "amsterdam", "Berlin", "Zurich"}));

    close_list_on(d.location_combo(), 2);
    EXPECT_TRUE(same_bytes(d.working(), predefined[2])) << "Berlin's record, not the table's third";
    EXPECT_EQ(d.location_combo()->currentText(), "Berlin");
    EXPECT_EQ(d.method_combo()->currentText(), "European Rule");
}

TEST_F(LocationDialogTest, PredefinedChoiceForTheLocalRecordKeepsItLocal) {
    predefined[3].dst_start[9] = 0x5A;  // a byte no form reads comes along too
    Location local = make_default_local();
    LocationDialog d(nullptr, request(local));
    d.show();
    close_list_on(d.location_combo(), 0);  // Adelaide
    EXPECT_EQ(d.windowTitle(), "Local Time Zone Settings");
    EXPECT_EQ(d.hours_edit()->text(), "9.50");
    EXPECT_EQ(rules_enabled(d), kAllOn);
    // Adelaide's rule is Other Rule with no dates set: fill one to pass OK.
    const int lines[6] = {0, 0, 9, 0, 0, 3};
    // Setting the lines changes only the combos. OK reads them into the working record, and with
    // any of them left at -1 the rule would be refused as incomplete.
    for (int i = 0; i < 6; ++i) d.rule_combo(i)->setCurrentIndex(lines[i]);

    ASSERT_TRUE(press_ok(d));
    EXPECT_TRUE(boxes.empty());
    // The chosen record replaces the name, the offset, the rule and even the spare bytes, but the
    // local mark must come from the record being edited.
    EXPECT_NE(d.working().is_local, 0);
    EXPECT_STREQ(d.working().name, "Adelaide");
    EXPECT_EQ(d.working().gmt_offset, 9.5f);
    EXPECT_EQ(d.working().dst_method, kMethodOther);
    EXPECT_EQ(d.working().dst_start[9], 0x5A);
    EXPECT_EQ(get_rule_date(d.working().dst_end).month, 3);
}

TEST_F(LocationDialogTest, ClosingTheListOnTheSameLineAgainPutsThePlacesOffsetBack) {
    Location blank = make_blank();
    LocationDialog d(nullptr, request(blank));
    d.show();
    close_list_on(d.location_combo(), 3);  // Zurich
    d.hours_edit()->setText("4");
    // The current line does not change this time, so Qt has no index change to report. The offset
    // returns only if the dialog acts on the closing of the list itself.
    close_list_on(d.location_combo(), 3);
    EXPECT_EQ(d.hours_edit()->text(), "1.00");
}

TEST_F(LocationDialogTest, ArrowKeysInTheClosedLocationListCopyNothing) {
    Location blank = make_blank();
    LocationDialog d(nullptr, request(blank));
    d.show();
    d.location_combo()->setFocus();
    QTest::keyClick(d.location_combo(), Qt::Key_Down);
    drain_posted_events();
    // The key may move the line in the combo, yet the working record must still equal a blank one
    // byte for byte, as only closing an opened list copies a place.
    EXPECT_TRUE(same_bytes(d.working(), make_blank()));
    EXPECT_EQ(d.hours_edit()->text(), "0.00");
}

TEST_F(LocationDialogTest, EmptyPredefinedTableGivesAnEmptyListThatChangesNothing) {
    Location r = place("Quito", -5.0f);
    // A null table is paired with a count of 0, so there is nothing to read through the pointer.
    LocationDialog d(nullptr, {r, nullptr, 0});
    d.show();
    EXPECT_EQ(d.location_combo()->count(), 0);
    d.hours_edit()->setText("2");
    // -1 is already the current line, so the helper changes no index. The hours typed before must
    // survive, because no place was chosen that could overwrite them.
    close_list_on(d.location_combo(), -1);
    EXPECT_EQ(d.location_combo()->currentText(), "Quito");
    EXPECT_EQ(d.hours_edit()->text(), "2");
    EXPECT_TRUE(same_bytes(d.working(), r));
}

// Adding "berlin" by its name alone gives what choosing Berlin from the list
// and typing the same name gives.
TEST_F(LocationDialogTest, TypedPredefinedNameTakesItsZoneWhenAddingWithTheZoneUntouched) {
    predefined[2].dst_end[10] = 0x6B;  // bytes no form reads come along too
    Location chosen;
    {
        LocationDialog d(nullptr, request(make_blank(), true));
        close_list_on(d.location_combo(), 2);  // Berlin
        // Both halves type the same text, with other capitals and two trailing blanks, so the name
        // matches only if case and trailing blanks are ignored.
        d.location_combo()->setEditText("berlin  ");
        ASSERT_TRUE(press_ok(d));
        chosen = d.working();
    }
    // Checks the reference record first. Otherwise two records that are wrong in the same way
    // would pass the comparison below.
    ASSERT_EQ(chosen.gmt_offset, 1.0f);
    ASSERT_EQ(chosen.dst_method, kMethodEuropean);

    Location typed;
    {
        LocationDialog d(nullptr, request(make_blank(), true));
        d.location_combo()->setEditText("berlin  ");
        ASSERT_TRUE(press_ok(d));
        typed = d.working();
    }
    // Stored as the place spells it.
    EXPECT_TRUE(same_bytes(typed, chosen));
    EXPECT_STREQ(typed.name, "Berlin");
    EXPECT_EQ(typed.is_local, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LocationDialogTest, TypedPredefinedNameIsJustANameWhenHoursWereTypedOrWhenChanging) {
    // "0" typed over "0.00" has the same value but still counts as hours set by hand, so the zone
    // of Berlin is not taken. "Berl" shows that a prefix is not a match.
    const struct {
        const char* what;
        Location record;
        bool adding;
        const char* name;
        const char* hours;  // typed into the hours edit; null: left as shown
        float offset;
    } cases[] = {
        {"hours typed", make_blank(), true, "Berlin", "2", 2.0f},
        {"hours typed as shown", make_blank(), true, "Berlin", "0", 0.0f},
        {"a prefix only, added when asked", make_blank(), true, "Berl", nullptr, 0.0f},
        {"changing", place("Quito", -5.0f), false, "Berlin", nullptr, -5.0f},
    };
    // Only "Berl" reaches a question, and it needs a yes to close the dialog. The single box
    // counted after the loop covers all four cases together.
    answer = platform::IDYES;
    for (const auto& c : cases) {
        LocationDialog d(nullptr, request(c.record, c.adding));
        d.location_combo()->setEditText(c.name);
        if (c.hours) d.hours_edit()->setText(c.hours);
        ASSERT_TRUE(press_ok(d)) << c.what;
        EXPECT_STREQ(d.working().name, c.name) << c.what;
        EXPECT_EQ(d.working().gmt_offset, c.offset) << c.what;
        EXPECT_EQ(d.working().observes_dst, 0) << c.what;
    }
    ASSERT_EQ(boxes.size(), 1u) << "only the unknown name asks";
}

TEST_F(LocationDialogTest, TypedTextIsStoredAsWindows1252) {
    Location blank = make_blank();
    LocationDialog d(nullptr, request(blank));
    d.location_combo()->setEditText(QString::fromUtf8("Zürich €Ω"));
    ASSERT_TRUE(press_ok(d));
    // ü is byte FC and € is byte 80 in Windows-1252, while Ω has no place there and becomes a
    // question mark. The escape \xFC ends before the r because r is no hexadecimal digit.
    EXPECT_EQ(std::string(d.working().name), "Z\xFCrich \x80?");
}

TEST_F(LocationDialogTest, NameWithBytesNoLocaleHoldsSurvivesAnUneditedOk) {
    Location r = place("x", 2.0f);
    // Five of these bytes, 81, 8D, 8F, 90 and 9D, have no character in Windows-1252, and A0 is a
    // no-break space that trimming could remove. sizeof odd counts the closing NUL, so 8 bytes are
    // copied.
    const char odd[] = "\x81\x8D\x8F\x90\x9D\xA0\xFF";
    std::memcpy(r.name, odd, sizeof odd);
    r.name[30] = 'T';  // behind the NUL
    const Location before = r;
    LocationDialog d(nullptr, request(r));
    ASSERT_TRUE(press_ok(d));
    // A name nobody edited must come back with its bytes as they were, including the T behind the
    // NUL. Passing it through text and back could lose either.
    EXPECT_TRUE(same_bytes(d.working(), before));
}

TEST_F(LocationDialogTest, HoursAreShownAndReadWithAPointWhateverTheNumericLocale) {
    const testing_support::CommaLocale comma;
    ASSERT_TRUE(comma.ok()) << comma.why();
    // The string setlocale() returns may be overwritten by the next call, so it is copied before
    // the loop changes the locale.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"C", testing_support::CommaLocale::kName}) {
        ASSERT_NE(std::setlocale(LC_NUMERIC, name), nullptr) << name;
        Location r = place("Delhi", 5.5f);
        LocationDialog d(nullptr, request(r));
        EXPECT_EQ(d.hours_edit()->text(), "5.50") << name;
        d.hours_edit()->setText("5.75");
        EXPECT_TRUE(press_ok(d)) << name;
        // 5.75 has an exact binary form, so the float can be compared for equality. Reading with a
        // comma as the decimal sign would stop at the point and give 5.
        EXPECT_EQ(d.working().gmt_offset, 5.75f) << name;
    }
    // The numeric locale belongs to the whole process, so it is put back for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(LocationDialogTest, RefusedOkLeavesValuesInTheWorkingRecordOnly) {
    Location r = place("Oslo", 1.0f);
    LocationDialog d(nullptr, request(r));
    d.show();
    d.location_combo()->setEditText("Bergen  ");
    d.hours_edit()->setText("15");
    // 15 lies above the limit of +14. The name and hours are already in the working record when
    // the check fails, so a caller must take that record only after an accepted OK.
    EXPECT_FALSE(press_ok(d));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The time difference permitted\nis -12 to +14 hours");
    EXPECT_EQ(boxes[0].caption, "Time Difference");
    EXPECT_STREQ(d.working().name, "Bergen");
    EXPECT_EQ(d.working().gmt_offset, 15.0f);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.hours_edit()->text(), "15") << "controls stay as they were";
}

TEST_F(LocationDialogTest, HelpButtonAndF1FromAnyControlOpenTheHelpAndTheDialogStays) {
    Location r = place("Oslo", 1.0f);
    LocationDialog d(nullptr, request(r));
    d.show();
    QTest::mouseClick(d.control(resources::IDC_HELP), Qt::LeftButton);
    EXPECT_TRUE(platform::help_is_open());
    EXPECT_TRUE(d.isVisible());
    platform::quit_help();

    d.observe_box()->setChecked(true);
    const std::vector<QWidget*> controls = {d.location_combo(), d.hours_edit(), d.observe_box(),
                                            d.method_combo(), d.control(resources::IDC_OK)};
    for (QWidget* control : controls) {
        QTest::keyClick(control, Qt::Key_F1);
        EXPECT_TRUE(platform::help_is_open()) << control->objectName().toStdString();
        EXPECT_TRUE(d.isVisible());
        // Help has to be closed after each key. Otherwise help_is_open() would stay true from the
        // control before and prove nothing for the next one.
        platform::quit_help();
    }
    EXPECT_EQ(d.hours_edit()->text(), "1.00");
}

TEST_F(LocationDialogTest, ScreenReadersNameEachControlForWhatItIs) {
    Location r = place("Oslo", 1.0f);
    LocationDialog d(nullptr, request(r));
    // A reader names a control by its own name when it has one, else by the
    // text label that names it, else by its own text. The group box around
    // a control is a label of it as well: no text.
    const auto text_labels = [](QWidget* w) {
        QList<QAccessibleInterface*> labels;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(w);
        // Each relation pairs an interface with the kind of relation. Keeping only static text
        // drops the group box, which would otherwise be taken for the control's label.
        for (const auto& relation : control->relations(QAccessible::Label))
            if (relation.first->role() == QAccessible::StaticText) labels.append(relation.first);
        return labels;
    };
    const auto name_of = [&](QWidget* w) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(w);
        const QList<QAccessibleInterface*> labels = text_labels(w);
        // The order of this test matters: a control's own name wins even when a label exists, and
        // its own text is the last resort.
        if (!w->accessibleName().isEmpty() || labels.isEmpty())
            return control->text(QAccessible::Name);
        return labels.first()->text(QAccessible::Name);
    };
    EXPECT_EQ(name_of(d.location_combo()), "Location:");
    EXPECT_EQ(name_of(d.hours_edit()), "Hours from GMT:");
    EXPECT_EQ(name_of(d.observe_box()), "Observe Daylight Savings");
    EXPECT_EQ(name_of(d.method_combo()), "According to:");
    const char* const rules[] = {"Start week", "Start weekday", "Start month",
                                 "End week",   "End weekday",   "End month"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(name_of(d.rule_combo(i)), rules[i]);
    EXPECT_EQ(name_of(d.start_date_edit()), "Start date");
    EXPECT_EQ(name_of(d.end_date_edit()), "End date");
    EXPECT_EQ(name_of(d.control(resources::IDC_OK)), "OK") << "not the \"(mmm dd)\" before it";
    // Nothing shares a label any more.
    const std::initializer_list<QWidget*> once_shared = {d.rule_combo(0), d.rule_combo(2),
                                                         d.end_date_edit()};
    for (QWidget* named : once_shared) EXPECT_TRUE(text_labels(named).isEmpty());
}

TEST_F(LocationDialogTest, DialogSitsAtHalfAnInchFromTheScreensCorner) {
    for (std::int16_t dpi : {96, 120}) {
        // The resolution is set before the dialog is made, and the dialog is never shown, so its
        // position must already be fixed by the constructor.
        testing_support::screen(seams, {dpi, dpi});
        Location r = make_blank();
        LocationDialog d(nullptr, request(r));
        const QPoint expected(platform::inches(0.53, dpi), platform::inches(0.53, dpi));
        EXPECT_EQ(d.frameGeometry().topLeft() - platform::dialog_screen_geometry(&d).topLeft(),
                  expected);
    }
    // 0.53 times 96 is 50.88 and the result is 50, so the fraction is dropped, not rounded.
    EXPECT_EQ(platform::inches(0.53, 96), 50);
}

// Through exec(), as the main window runs it.
TEST_F(LocationDialogTest, TypingANameTabAnOffsetAndEnterAddsThePlace) {
    Location r = make_blank();
    // Has to exist before run_location_dialog(), which does not return until the dialog ends. The
    // driver's timer fires inside that inner event loop, and the body runs there.
    ModalDriver drive([](QDialog* dialog) {
        QWidget* combo = dialog->findChild<QWidget*>("1000");
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(dialog->focusWidget(), combo);
        QTest::keyClicks(combo, "Lima");
        QTest::keyClick(combo, Qt::Key_Tab);
        QWidget* hours = dialog->focusWidget();
        ASSERT_EQ(hours, dialog->findChild<QWidget*>("1001"));
        // Selects the text shown, so that "-5" replaces "0.00" and is not typed into it.
        QTest::keyClick(hours, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(hours, "-5");
        QTest::keyClick(hours, Qt::Key_Return);
    });
    // The request is made with adding false, so the unknown name Lima raises no question and no
    // box is expected.
    const std::optional<Location> added = run_location_dialog(nullptr, request(r));
    ASSERT_TRUE(added.has_value());
    EXPECT_STREQ(added->name, "Lima");
    EXPECT_EQ(added->gmt_offset, -5.0f);
    EXPECT_EQ(added->observes_dst, 0);
    EXPECT_EQ(added->is_local, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LocationDialogTest, CancelAfterAnyEditingGivesNothingBack) {
    for (int way = 0; way < 3; ++way) {
        Location r = make_default_local();
        ModalDriver drive([way](QDialog* dialog) {
            auto* d = static_cast<LocationDialog*>(dialog);
            // A place is copied into the working record first, so Cancel has real changes to drop
            // and not only edited controls.
            close_list_on(d->location_combo(), 1);
            d->location_combo()->setEditText("  ");
            d->accept();  // refused
            d->location_combo()->setEditText("Rome");
            d->hours_edit()->setText("5.1");
            // 5.1 lies between -12 and +14 and is refused all the same, so the range is not the
            // only check on the hours.
            d->accept();  // refused
            if (way == 0) QTest::mouseClick(d->control(resources::IDC_CANCEL), Qt::LeftButton);
            if (way == 1) QTest::keyClick(d->hours_edit(), Qt::Key_Escape);
            if (way == 2) d->close();
        });
        EXPECT_FALSE(run_location_dialog(nullptr, request(r)).has_value()) << way;
    }
    // Each of the three passes has two refused presses of OK, the blank name and the 5.1 hours,
    // with one box each.
    EXPECT_EQ(boxes.size(), 6u);
}


// Places found by typing, on a fixed summer day: Zurich's zone is at GMT+2.
class LocationDialogPlacesTest : public LocationDialogTest {
protected:
    void SetUp() override {
        LocationDialogTest::SetUp();
        ASSERT_TRUE(kFixtureGazetteer);
        // The offsets in the list are those of the current day, so a real clock would change the
        // expected texts between summer and winter.
        set_fixed_clock({2026, 6, 10, 12, 0, 0});
    }
    void TearDown() override {
        // The clock source is shared by the whole process, so the fixed day is removed before
        // another test runs.
        set_clock_source(nullptr);
        LocationDialogTest::TearDown();
    }
    // Types a name over the field's text; QTest types no accented letters, so
    // those arrive as one edit.
    static void type_name(QLineEdit* field, const char* utf8) {
        field->clear();
        const QString text = QString::fromUtf8(utf8);
        if (text.toLatin1() == QByteArray(utf8) && std::all_of(utf8, utf8 + std::strlen(utf8),
                                                               [](char c) { return c > 0; })) {
            QTest::keyClicks(field, text);
        } else {
            field->setText(text);
            // setText() does not send textEdited, which Qt keeps for changes made by the user, so
            // the signal is sent by hand to make the change count as typing.
            emit field->textEdited(text);
        }
    }
    static QStringList lines(const PlacePopup* popup) {
        QStringList out;
        for (int i = 0; i < popup->count(); ++i) out << popup->item(i)->text();
        return out;
    }
};

TEST_F(LocationDialogPlacesTest, TypingListsThePlacesFoundWithRegionAndOffsetNow) {
    LocationDialog d(nullptr, request(make_blank(), true));
    PlacePopup* popup = d.place_popup();
    QTest::keyClicks(d.location_combo()->lineEdit(), "genev");
    ASSERT_TRUE(popup->isVisible());
    // The list shows the summer offsets, GMT+2 and GMT-5. The hours edit takes the standard ones
    // when a line is chosen, 1.00 and -6.00.
    EXPECT_EQ(lines(popup), (QStringList{"Geneve, Switzerland  GMT+2", "Geneva, Illinois  GMT-5"}));
    QTest::keyClicks(d.location_combo()->lineEdit(), "x");
    EXPECT_FALSE(popup->isVisible()) << "nothing found, no list";
    d.location_combo()->lineEdit()->clear();
    QTest::keyClicks(d.location_combo()->lineEdit(), "san jose");
    EXPECT_EQ(lines(popup), (QStringList{"San Jose, California  GMT-7", "San Jose, Costa Rica  GMT-6"}));
    EXPECT_EQ(popup->accessibleName(), "Places found");
    // The field keeps the focus and tells a screen reader the line moved to.
    QTest::keyClick(d.location_combo(), Qt::Key_Down);
    // The first Down lands on row 0, so no row was current before it and the user has to move to a
    // line on purpose.
    EXPECT_EQ(popup->currentRow(), 0);
    EXPECT_EQ(d.location_combo()->lineEdit()->accessibleDescription(), "San Jose, California  GMT-7");
}

// In Add, Change and Local Time Zone alike: the zone's fit in the controls, the
// whole name in the field, no predefined line chosen, and a close-up of the
// drop-down afterwards copies nothing over it.
TEST_F(LocationDialogPlacesTest, ChoosingALineFillsTheZoneAndTheWholeNameInEveryDialog) {
    // A method of -1 marks a place without daylight saving, such as São Paulo: the check box must
    // be clear and no method chosen.
    const struct {
        const char* what;
        Location record;
        bool adding;
        const char* typed;  // UTF-8
        int line;
        const char* name;   // UTF-8
        const char* hours;
        int method;
    } cases[] = {
        {"add", make_blank(), true, "genev", 0, "Geneve", "1.00", kMethodEuropean},
        {"change", place("Quito", -5.0f), false, "geneva", 1, "Geneva", "-6.00", kMethodNorthAmerican},
        {"local", make_default_local(), false, "São", 0, "São Paulo", "-3.00", -1},
        {"alternate", make_blank(), true, "st peters", 0, "St. Petersburg", "3.00", -1},
        {"a later word", make_blank(), true, "main", 0, "Frankfurt am Main", "1.00", kMethodEuropean},
    };
    for (const auto& c : cases) {
        LocationDialog d(nullptr, request(c.record, c.adding));
        type_name(d.location_combo()->lineEdit(), c.typed);
        ASSERT_TRUE(d.place_popup()->isVisible()) << c.what;
        d.place_popup()->take(c.line);
        EXPECT_FALSE(d.place_popup()->isVisible()) << c.what;
        EXPECT_EQ(d.location_combo()->currentIndex(), -1) << c.what;
        EXPECT_EQ(d.location_combo()->currentText(), QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(d.hours_edit()->text(), c.hours) << c.what;
        EXPECT_EQ(d.observe_box()->isChecked(), c.method >= 0) << c.what;
        EXPECT_EQ(d.method_combo()->currentIndex(), c.method) << c.what;

        close_list_on(d.location_combo(), -1);
        EXPECT_EQ(d.location_combo()->currentText(), QString::fromUtf8(c.name)) << c.what;
        const Location before = d.working();
        ASSERT_TRUE(press_ok(d)) << c.what;
        EXPECT_EQ(QString::fromStdString(cp1252_to_utf8(d.working().name)), QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(d.working().gmt_offset, before.gmt_offset) << c.what << ": OK took another place";
        EXPECT_EQ(d.working().is_local, c.record.is_local) << c.what;
    }
    EXPECT_TRUE(boxes.empty());
}

// Through exec(): the keys a user presses.
TEST_F(LocationDialogPlacesTest, EscapeClosesTheListNotTheDialogAndEnterTakesTheLine) {
    ModalDriver drive([](QDialog* dialog) {
        auto* d = static_cast<LocationDialog*>(dialog);
        QLineEdit* field = d->location_combo()->lineEdit();
        QTest::keyClicks(field, "gen");
        ASSERT_TRUE(d->place_popup()->isVisible());
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_FALSE(d->place_popup()->isVisible());
        EXPECT_TRUE(d->isVisible()) << "Escape closed the dialog";
        // One more letter opens the list again after Escape, now for "gene".
        QTest::keyClicks(field, "e");
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        // "gene": Genève by its ASCII name, then Geneva in Illinois.
        QTest::keyClick(field, Qt::Key_Return);  // takes the line, no OK yet
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(field->text(), "Geneva");
        // The list is closed by now, so the same key reaches the dialog and presses OK.
        QTest::keyClick(field, Qt::Key_Return);  // OK
    });
    const std::optional<Location> added = run_location_dialog(nullptr, request(make_blank(), true));
    ASSERT_TRUE(added.has_value());
    EXPECT_STREQ(added->name, "Geneva");
    // The standard offset is stored, -6, although the list showed GMT-5 for the summer day.
    EXPECT_EQ(added->gmt_offset, -6.0f);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LocationDialogPlacesTest, OkWithATypedNameTakesTheFirstPlaceOfThatNameOrAsks) {
    // The rows follow the lookup when adding: a predefined name, then a gazetteer name, then the
    // question. Hours set by hand, or changing an existing record, skip the lookup, and the typed
    // "geneva" keeps its small g.
    const struct {
        const char* what;
        bool adding;
        const char* typed;   // UTF-8
        const char* hours;   // typed into the hours edit; null: left as shown
        int answer;
        bool closes;
        const char* stored;  // UTF-8
        float offset;
        bool question;
    } cases[] = {
        {"a gazetteer name", true, "geneva", nullptr, platform::IDOK, true, "Geneva", 1.0f, false},
        {"its ASCII name in capitals", true, "GENEVE", nullptr, platform::IDOK, true, "Geneve", 1.0f, false},
        {"accents and case aside", true, "sao paulo", nullptr, platform::IDOK, true, "Sao Paulo", -3.0f, false},
        {"a predefined name first", true, "zurich", nullptr, platform::IDOK, true, "Zurich", 1.0f, false},
        {"unknown, yes", true, "Mountain View", nullptr, platform::IDYES, true, "Mountain View", 0.0f, true},
        {"unknown, no", true, "Mountain View", nullptr, platform::IDNO, false, "", 0.0f, true},
        {"hours set by hand", true, "geneva", "3", platform::IDOK, true, "geneva", 3.0f, false},
        {"changing", false, "geneva", nullptr, platform::IDOK, true, "geneva", 0.0f, false},
    };
    for (const auto& c : cases) {
        // The fixture collects boxes for the whole test, so they are cleared to count those of
        // each case alone.
        boxes.clear();
        answer = c.answer;
        LocationDialog d(nullptr, request(make_blank(), c.adding));
        d.location_combo()->setEditText(QString::fromUtf8(c.typed));
        if (c.hours) d.hours_edit()->setText(c.hours);
        ASSERT_EQ(press_ok(d), c.closes) << c.what;
        ASSERT_EQ(boxes.size(), c.question ? 1u : 0u) << c.what;
        if (c.question) {
            EXPECT_EQ(boxes[0].text,
                      "Chronomap does not know \"Mountain View\". Add it at GMT+0.00 without daylight saving?");
            // The second button, No, is the default, so pressing Enter without reading does not
            // add an unknown place.
            EXPECT_EQ(boxes[0].style, platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
        }
        if (!c.closes) {
            // After No the dialog stays open with the name selected, so the next typing replaces
            // it. There is no accepted record then, and the checks below are skipped.
            EXPECT_EQ(d.location_combo()->lineEdit()->selectedText(), "Mountain View") << c.what;
            continue;
        }
        EXPECT_EQ(cp1252_to_utf8(d.working().name), c.stored) << c.what;
        EXPECT_EQ(d.working().gmt_offset, c.offset) << c.what;
    }
}

}  // namespace
}  // namespace chronomap::testing
