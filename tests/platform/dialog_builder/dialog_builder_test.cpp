// Dialogs built from templates: rectangles, ids, focus, keys and combo close-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "platform/ctl3d.h"
#include "platform/dialog_builder.h"
#include "resources/dialog_templates.h"

namespace chronomap::platform {
namespace {

using namespace resources;

// Records the commands instead of ending the dialog.
class RecordingDialog : public TemplateDialog {
public:
    using TemplateDialog::TemplateDialog;
    void on_command(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

TEST(DialogUnits, ScaleByAQuarterOfTheWidthAndAnEighthOfTheHeight) {
    const DialogUnits u{6, 13};
    EXPECT_EQ(u.x(308), 462);
    EXPECT_EQ(u.y(213), 346);  // 346.125
    EXPECT_EQ(u.y(12), 20);    // 19.5 rounds up
    EXPECT_EQ(u.rect(47, 10, 31, 10), QRect(71, 16, 47, 16));
}

TEST(DialogFont, FallsBackToDejaVuSansAtElevenPixelsFor8PointsAt96Dpi) {
    const QFont f = dialog_font("MS Sans Serif", 8);
    EXPECT_EQ(f.pixelSize(), 11);
    EXPECT_TRUE(f.family() == "MS Sans Serif" || f.family() == "DejaVu Sans") << f.family().toStdString();
}

TEST(TemplateDialog, PlacesEveryControlAtItsTemplateRectangle) {
    TemplateDialog d(kLocationDialog, nullptr);
    const DialogUnits& u = d.units();
    EXPECT_EQ(d.size(), QSize(u.x(308), u.y(213)));
    EXPECT_EQ(d.windowTitle(), "Location Time Zone Setup");
    EXPECT_EQ(d.windowModality(), Qt::WindowModal);

    const QRect hours = u.rect(82, 30, 22, 12);
    EXPECT_EQ(d.control(IDC_HOURS)->geometry(), hours);
    EXPECT_EQ(d.control(IDC_HELP)->geometry(), u.rect(190, 190, 50, 15));

    // A drop-down combo gets the field height; its template height is the list's.
    auto* method = d.control<QComboBox>(IDC_METHOD);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->mapTo(&d, QPoint(0, 0)), u.rect(82, 82, 125, 70).topLeft());
    EXPECT_EQ(method->width(), u.x(125));
    EXPECT_EQ(method->height(), method->sizeHint().height());
    EXPECT_GT(method->maxVisibleItems(), 1);
}

TEST(TemplateDialog, GroupBoxesHoldTheControlsInsideThemForScreenReaders) {
    TemplateDialog d(kLocationDialog, nullptr);
    const auto holder = [&d](int id) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(d.control(id));
        return control->parent()->text(QAccessible::Name).toStdString();
    };
    const struct {
        int id;
        const char* group;
    } cases[] = {
        {IDC_OBSERVE_DST, "Daylight Savings"}, {IDC_METHOD, "Daylight Savings"},
        {IDC_START_ORDINAL, "Rule"},           {IDC_END_MONTH, "Rule"},
        {IDC_START_DATE, "Fixed Dates"},       {IDC_END_DATE, "Fixed Dates"},
        {IDC_HOURS, "Location Time Zone Setup"}, {IDC_OK, "Location Time Zone Setup"},
    };
    for (const auto& c : cases) EXPECT_EQ(holder(c.id), c.group) << c.id;
    // Where each sits on the dialog is unchanged.
    const DialogUnits& u = d.units();
    const QRect start_date = u.rect(220, 134, 32, 13);
    EXPECT_EQ(d.control(IDC_START_DATE)->mapTo(&d, QPoint(0, 0)), start_date.topLeft());
    EXPECT_EQ(d.control(IDC_START_DATE)->size(), start_date.size());
}

TEST(TemplateDialog, EveryLabelAndButtonTextFitsItsRectangle) {
    for (const DialogTemplate* t : {&kLocationDialog, &kAboutDialog, &kDisplayOptionsDialog}) {
        TemplateDialog d(*t, nullptr);
        for (QWidget* w : d.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            QString text;
            int room = w->width();
            if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                text = button->text();
                room -= 4;
            }
            if (auto* box = qobject_cast<QAbstractButton*>(w); box && !qobject_cast<QPushButton*>(w)) {
                text = box->text();
                room -= box->iconSize().width() + 8;  // the indicator and its gap
            }
            if (text.isEmpty()) continue;
            EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(text), room)
                << t->caption << ": \"" << text.toStdString() << "\"";
            EXPECT_LE(QFontMetrics(w->font()).height(), w->height() + 2)
                << t->caption << ": \"" << text.toStdString() << "\"";
        }
    }
}

TEST(TemplateDialog, FindsControlsByIdAndKeepsFlagsOfTheTemplate) {
    TemplateDialog d(kLocationDialog, nullptr);
    for (int i = 0; i < kLocationDialog.count; ++i) {
        const DialogControl& c = kLocationDialog.controls[i];
        if (c.id == kNoId) continue;
        QWidget* w = d.control(c.id);
        EXPECT_EQ(w->objectName(), QString::number(c.id));
        EXPECT_EQ(w->isEnabled(), (c.style & kDisabled) == 0) << c.id;
    }
    EXPECT_TRUE(d.control<QPushButton>(IDC_OK)->isDefault());
    EXPECT_FALSE(d.control<QPushButton>(IDC_CANCEL)->isDefault());

    auto* location = d.control<QComboBox>(IDC_LOCATION);
    ASSERT_TRUE(location->isEditable());
    EXPECT_EQ(location->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(location->completer(), nullptr);
    EXPECT_FALSE(d.control<QComboBox>(IDC_METHOD)->isEditable());
}

// A lookup the template cannot answer is a programming error: it stops the
// program there, naming the id, rather than handing back a null pointer.
TEST(TemplateDialogDeathTest, LookupOfAMissingOrOtherKindOfControlStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemplateDialog d(kLocationDialog, nullptr);
    EXPECT_DEATH((void)d.control(4711), "Location Time Zone Setup.*QWidget with id 4711");
    EXPECT_DEATH((void)d.control<QLineEdit>(IDC_METHOD), "QLineEdit with id 1020");
    EXPECT_DEATH((void)d.control<QCheckBox>(kNoId), "QCheckBox with id -1");
}

TEST(TemplateDialog, TabVisitsTheEnabledTabStopsInTemplateOrder) {
    TemplateDialog d(kLocationDialog, nullptr);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    ASSERT_EQ(d.focusWidget(), d.control(IDC_LOCATION));
    // OK and Cancel are no tab stops; the rule combos and date edits start
    // disabled, and once enabled each is one, the end's after the start's.
    const std::vector<int> rules = {IDC_START_ORDINAL, IDC_START_WEEKDAY, IDC_START_MONTH,
                                    IDC_END_ORDINAL,   IDC_END_WEEKDAY,   IDC_END_MONTH};
    const std::vector<int> dates = {IDC_START_DATE, IDC_END_DATE};
    const struct {
        const char* what;
        std::vector<int> enabled;
        std::vector<int> between;  // after the method, before Help
    } cases[] = {
        {"a preset", {}, {}},
        {"a rule of one's own", rules, rules},
        {"fixed dates", dates, dates},
    };
    for (const auto& c : cases) {
        for (int id : rules) d.control(id)->setEnabled(false);
        for (int id : dates) d.control(id)->setEnabled(false);
        for (int id : c.enabled) d.control(id)->setEnabled(true);
        d.control(IDC_LOCATION)->setFocus(Qt::OtherFocusReason);
        std::vector<int> expected = {IDC_HOURS, IDC_OBSERVE_DST, IDC_METHOD};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.insert(expected.end(), {IDC_HELP, IDC_LOCATION});
        for (int id : expected) {
            QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(d.focusWidget(), d.control(id)) << c.what << ": expected " << id;
        }
    }
}

TEST(TemplateDialog, ArrowKeysReachRadioButtonsThatTabSkipsAndCheckThem) {
    RecordingDialog d(kDisplayOptionsDialog, nullptr);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    auto* twelve = d.control<QRadioButton>(IDC_12_HOUR);
    auto* twenty_four = d.control<QRadioButton>(IDC_24_HOUR);
    QWidget* box = d.control(IDC_KEEP_ON_TOP);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(d.focusWidget(), d.control(IDC_OK)) << "Tab skips the pair";

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(d.focusWidget(), twelve);
    EXPECT_TRUE(twelve->isChecked());
    QTest::keyClick(twelve, Qt::Key_Down);
    EXPECT_EQ(d.focusWidget(), twenty_four);
    EXPECT_TRUE(twenty_four->isChecked());
    EXPECT_FALSE(twelve->isChecked());
    QTest::keyClick(twenty_four, Qt::Key_Right);
    EXPECT_EQ(d.focusWidget(), d.control(IDC_OK)) << "round to the first control";
    QTest::keyClick(d.control(IDC_OK), Qt::Key_Up);
    EXPECT_EQ(d.focusWidget(), twenty_four);
    EXPECT_TRUE(d.commands.empty());
}

TEST(TemplateDialog, ButtonsEnterAndEscapeArriveAsCommands) {
    RecordingDialog d(kLocationDialog, nullptr);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::mouseClick(d.control(IDC_HELP), Qt::LeftButton);
    // Enter presses the default button once the focus has left the clicked one.
    d.control(IDC_HOURS)->setFocus();
    QTest::keyClick(d.control(IDC_HOURS), Qt::Key_Return);
    QTest::keyClick(d.control(IDC_HOURS), Qt::Key_Enter, Qt::KeypadModifier);
    d.control(IDC_LOCATION)->setFocus();
    QTest::keyClick(d.control(IDC_LOCATION), Qt::Key_Return);
    QTest::keyClick(d.control(IDC_HOURS), Qt::Key_Escape);
    d.close();  // the close box
    EXPECT_EQ(d.commands,
              (std::vector<int>{IDC_HELP, IDC_OK, IDC_OK, IDC_OK, IDC_CANCEL, IDC_CANCEL}));
    EXPECT_TRUE(d.isVisible());  // nothing here ended it
}

TEST(TemplateDialog, OkAcceptsAndCancelEscapeAndTheCloseBoxRejectByDefault) {
    TemplateDialog ok(kDisplayOptionsDialog, nullptr);
    ok.show();
    QTest::mouseClick(ok.control(IDC_OK), Qt::LeftButton);
    EXPECT_EQ(ok.result(), QDialog::Accepted);
    EXPECT_FALSE(ok.isVisible());

    const std::function<void(TemplateDialog&)> cancels[] = {
        [](TemplateDialog& d) { QTest::mouseClick(d.control(IDC_CANCEL), Qt::LeftButton); },
        [](TemplateDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](TemplateDialog& d) { d.close(); },
    };
    for (const auto& cancel : cancels) {
        TemplateDialog d(kDisplayOptionsDialog, nullptr);
        d.setResult(7);
        d.show();
        cancel(d);
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(TemplateDialog, ThreeDLookIsAppliedOnlyWhileDialogsAreSubclassed) {
    register_3d_controls();
    auto_subclass_3d_dialogs();
    TemplateDialog with(kAboutDialog, nullptr);
    unregister_3d_controls();
    TemplateDialog without(kAboutDialog, nullptr);
    EXPECT_NE(with.style(), without.style());
    EXPECT_EQ(without.style(), QApplication::style());
}

TEST(TemplateDialog, PlacesTheOuterFrameFromTheScreensCorner) {
    TemplateDialog d(kDisplayOptionsDialog, nullptr);
    d.place_at(50, 50);
    const QRect screen = dialog_screen_geometry(&d);
    EXPECT_EQ(d.frameGeometry().topLeft(), screen.topLeft() + QPoint(50, 50));
    d.centre_on_screen();
    const QRect f = d.frameGeometry();
    EXPECT_EQ(f.x() - screen.x(), screen.width() / 2 - f.width() / 2);
    EXPECT_EQ(f.y() - screen.y(), screen.height() / 2 - f.height() / 2);
}

// The combo close-up: once per closing of the list, with the index Qt stored
// after hidePopup(); arrow keys with the list closed report nothing.
TEST(TemplateCombo, ReportsEachCloseUpOnceWithTheIndexStoredAfterHiding) {
    TemplateDialog d(kLocationDialog, nullptr);
    d.show();
    auto* combo = d.control<TemplateCombo>(IDC_METHOD);
    combo->addItems({"a", "b", "c"});
    combo->setCurrentIndex(-1);
    QSignalSpy spy(combo, &TemplateCombo::closed_up);

    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(combo->currentIndex(), 1);

    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
    combo->setCurrentIndex(2);  // as Qt does after hiding, for a chosen line
    EXPECT_EQ(spy.count(), 0);  // not yet: queued
    QTRY_COMPARE(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);

    combo->hidePopup();  // not open: no close-up
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

TEST(TemplateCombo, ChoosingALineWithTheKeyboardInTheOpenListReportsIt) {
    TemplateDialog d(kLocationDialog, nullptr);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    auto* combo = d.control<TemplateCombo>(IDC_METHOD);
    combo->addItems({"a", "b", "c"});
    combo->setCurrentIndex(0);
    QSignalSpy spy(combo, &TemplateCombo::closed_up);
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QTRY_COMPARE(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_TRUE(d.isVisible());  // Enter in the list does not press OK
}

}  // namespace
}  // namespace chronomap::platform

namespace chronomap::platform {
namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TemplateDialog, DisabledTextIsDarkGreyOnTheFaceColourAtThreeToOne) {
    register_3d_controls();
    auto_subclass_3d_dialogs();
    TemplateDialog dialog(kLocationDialog, nullptr);
    unregister_3d_controls();
    auto* combo = dialog.control<QComboBox>(IDC_START_ORDINAL);
    combo->addItem(QStringLiteral("Second"));
    combo->setEnabled(false);
    const QPalette p = combo->palette();
    const QColor face = p.color(QPalette::Disabled, QPalette::Button);
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
        const QColor text = p.color(QPalette::Disabled, role);
        EXPECT_GE(contrast(text, face), 3.0) << role << " " << text.name().toStdString();
        EXPECT_EQ(text.red(), text.green()) << role;  // a grey
        EXPECT_EQ(text.green(), text.blue()) << role;
    }
    // The field of a disabled drop-down list is the face colour as well.
    EXPECT_GE(contrast(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Disabled, QPalette::Base)), 3.0);
}

// The style keeps the images it draws controls with by palette: dialogs made
// one after another must share one, or each leaves its own images behind.
TEST(TemplateDialog, DialogsMadeOneAfterAnotherShareOnePalette) {
    register_3d_controls();
    auto_subclass_3d_dialogs();
    qint64 keys[2] = {};
    qint64 combo_keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        TemplateDialog dialog(kLocationDialog, nullptr);
        dialog.show();
        keys[i] = dialog.palette().cacheKey();
        combo_keys[i] = dialog.control<QComboBox>(IDC_START_ORDINAL)->palette().cacheKey();
    }
    unregister_3d_controls();
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_EQ(combo_keys[0], combo_keys[1]);
}

}  // namespace
}  // namespace chronomap::platform
