// Display Options and About.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "dialog_fixture.h"
#include "platform/help.h"
#include "ui/dialogs/about.h"
#include "ui/dialogs/display_options.h"

namespace chronomap::testing {
namespace {

namespace r = resources;

QCheckBox* on_top(platform::TemplateDialog& d) { return d.control<QCheckBox>(r::IDC_KEEP_ON_TOP); }
QRadioButton* radio(platform::TemplateDialog& d, int id) { return d.control<QRadioButton>(id); }

class DisplayOptionsTest : public DialogTest {};

TEST_F(DisplayOptionsTest, OpensWithTheFlagsShown) {
    struct Case {
        std::int16_t keep_on_top, use_24_hour;
        bool box, twelve, twenty_four;
    };
    for (const Case& c : {Case{0, 0, false, true, false}, Case{1, 1, true, false, true},
                          Case{5, -3, true, false, true}, Case{0, 1, false, false, true}}) {
        Settings s{c.keep_on_top, c.use_24_hour};
        DisplayOptionsDialog d(nullptr, s);
        EXPECT_EQ(on_top(d)->isChecked(), c.box);
        EXPECT_EQ(radio(d, r::IDC_12_HOUR)->isChecked(), c.twelve);
        EXPECT_EQ(radio(d, r::IDC_24_HOUR)->isChecked(), c.twenty_four);
    }
}

TEST_F(DisplayOptionsTest, OkStoresZeroOrOneInBothFlags) {
    Settings s{5, 7};
    DisplayOptionsDialog d(nullptr, s);
    d.on_command(r::IDC_OK);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.settings().keep_on_top, 1);
    EXPECT_EQ(d.settings().use_24_hour, 1);

    Settings z{0, 0};
    DisplayOptionsDialog e(nullptr, z);
    e.on_command(r::IDC_OK);
    EXPECT_EQ(e.settings().keep_on_top, 0);
    EXPECT_EQ(e.settings().use_24_hour, 0);
}

TEST_F(DisplayOptionsTest, CancelAfterTogglingLeavesBothFlags) {
    Settings s{5, 0};
    DisplayOptionsDialog d(nullptr, s);
    d.show();
    QTest::mouseClick(on_top(d), Qt::LeftButton);
    QTest::mouseClick(radio(d, r::IDC_24_HOUR), Qt::LeftButton);
    ASSERT_FALSE(on_top(d)->isChecked());
    ASSERT_FALSE(radio(d, r::IDC_12_HOUR)->isChecked());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(d.settings().keep_on_top, 5);
    EXPECT_EQ(d.settings().use_24_hour, 0);
}

TEST_F(DisplayOptionsTest, Choosing24HourClockAndEnterThroughExecStoresIt) {
    Settings s{0, 0};
    ModalDriver drive([](QDialog* dialog) {
        ASSERT_EQ(dialog->focusWidget(), dialog->findChild<QWidget*>("1")) << "focus on OK";
        QTest::mouseClick(dialog->findChild<QWidget*>("1025"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QWidget*>("1023"), Qt::LeftButton);
        dialog->findChild<QWidget*>("1023")->setFocus();
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    const std::optional<Settings> chosen = run_display_options_dialog(nullptr, s);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->keep_on_top, 1);
    EXPECT_EQ(chosen->use_24_hour, 1);
}

TEST_F(DisplayOptionsTest, SitsAtHalfAnInchFromTheScreensCorner) {
    testing_support::screen(seams, {120, 119});
    Settings s;
    DisplayOptionsDialog d(nullptr, s);
    EXPECT_EQ(d.frameGeometry().topLeft() - platform::dialog_screen_geometry(&d).topLeft(),
              QPoint(63, 63));  // 63.6 and 63.07, each truncated
}

class AboutTest : public DialogTest {};

TEST_F(AboutTest, IsCentredOnTheScreen) {
    AboutDialog d(nullptr);
    const QRect screen = platform::dialog_screen_geometry(&d);
    const QRect f = d.frameGeometry();
    EXPECT_EQ(f.x() - screen.x(), screen.width() / 2 - f.width() / 2);
    EXPECT_EQ(f.y() - screen.y(), screen.height() / 2 - f.height() / 2);
    EXPECT_EQ(d.windowTitle(), "About Chronomap");
    const auto* line = d.findChild<QLabel*>();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().contains("Chronomap"));
}

TEST_F(AboutTest, F1InAboutAndDisplayOptionsOpensTheHelpAndLeavesThemOpen) {
    AboutDialog about(nullptr);
    Settings s;
    DisplayOptionsDialog options(nullptr, s);
    for (QDialog* d : std::initializer_list<QDialog*>{&about, &options}) {
        d->show();
        QTest::keyClick(d->focusWidget() != nullptr ? d->focusWidget() : d, Qt::Key_F1);
        EXPECT_TRUE(platform::help_is_open()) << d->windowTitle().toStdString();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->result(), 0) << "not ended";
        platform::quit_help();
    }
}

TEST_F(AboutTest, OkEscapeAndTheCloseBoxAllEndIt) {
    for (int way = 0; way < 3; ++way) {
        ModalDriver drive([way](QDialog* dialog) {
            if (way == 0) QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            if (way == 1) QTest::keyClick(dialog, Qt::Key_Escape);
            if (way == 2) dialog->close();
        });
        EXPECT_EQ(run_about_dialog(nullptr), 0) << way;
    }
}

}  // namespace
}  // namespace chronomap::testing
