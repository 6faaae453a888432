#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/plan_dialog.h"

namespace chronomap::testing {
namespace {

using PlanDialog = DialogTest;

const PlanRequest kTeam{{"Local time zone", "Bangalore", "San Francisco"}, 2, {9, 0}};

QLineEdit* time_field(QDialog* d) {
    for (QLineEdit* e : d->findChildren<QLineEdit*>())
        if (e->accessibleName() == "Time") return e;
    return nullptr;
}
QComboBox* combo(QDialog* d, const char* name) {
    for (QComboBox* c : d->findChildren<QComboBox*>())
        if (c->accessibleName() == QLatin1String(name)) return c;
    return nullptr;
}
QPushButton* ok(QDialog* d) {
    return d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

TEST_F(PlanDialog, ThreeFieldsAndEnterGiveTheTimeTheDayAndThePlace) {
    ModalDriver drive([](QDialog* dialog) {
        QLineEdit* time = time_field(dialog);
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(dialog->focusWidget(), time);
        EXPECT_EQ(time->text(), "9:00");
        EXPECT_EQ(combo(dialog, "Place")->currentText(), "San Francisco");
        QTest::keyClicks(time, "18:3");
        EXPECT_FALSE(ok(dialog)->isEnabled()) << "18:3 is no time";
        QTest::keyClicks(time, "0");
        QComboBox* day = combo(dialog, "Day");
        day->setEditText("someday");
        EXPECT_FALSE(ok(dialog)->isEnabled());
        day->setEditText("mon");
        EXPECT_TRUE(ok(dialog)->isEnabled());
        QTest::keyClick(time, Qt::Key_Return);
    });
    const std::optional<PlanChoice> choice = run_plan_dialog(nullptr, kTeam);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->time.hour, 18);
    EXPECT_EQ(choice->time.minute, 30);
    EXPECT_EQ(choice->day.kind, PlanDay::Kind::weekday);
    EXPECT_EQ(choice->day.weekday, 1);
    EXPECT_EQ(choice->place, 2);
}

TEST_F(PlanDialog, CancelGivesNothing) {
    ModalDriver drive([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_FALSE(run_plan_dialog(nullptr, kTeam));
}

}  // namespace
}  // namespace chronomap::testing
