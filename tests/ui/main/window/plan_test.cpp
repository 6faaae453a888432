#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QWheelEvent>

#include "resources/menu.h"
#include "tests/ui/main/window/window_fixture.h"
#include "ui/main/list_model.h"
#include "ui/main/plan_text.h"
#include "ui/main/row_delegate.h"
#include "zone/moment.h"

namespace chronomap::testing {
namespace {

namespace rs = resources;

// The computer is in New York (the default Local record) on Monday 10 July
// 1995 at 14:30; the team is in Bangalore, San Francisco and Sao Paulo.
class Planning : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        write_locations({place("Bangalore", 5.5f), place("San Francisco", -8.0f, kMethodNorthAmerican),
                         place("S\xE3o Paulo", -3.0f)});
    }
    // The dialog stand-in answers with choice, and keeps what it was asked.
    void answer(PlanChoice choice) {
        dialogs.plan = [this, choice](QWidget*, const PlanRequest& r) {
            requests.push_back(r);
            return std::optional<PlanChoice>(choice);
        };
    }
    std::vector<std::string> rows(int role) const {
        std::vector<std::string> out;
        for (int i = 0; i < list()->model()->rowCount(); ++i)
            out.push_back(list()->model()->index(i, 0).data(role).toString().toStdString());
        return out;
    }
    std::vector<std::string> spoken() const { return rows(Qt::AccessibleTextRole); }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(box(), static_cast<Qt::Key>(k), modifiers);
    }
    std::vector<PlanRequest> requests;
};

const PlanChoice kNineMondayInSanFrancisco{{9, 0}, {PlanDay::Kind::weekday, 1}, 2};

TEST_F(Planning, NineMondayInSanFranciscoShowsEveryPlaceThenAndSaysItIsNotNow) {
    answer(kNineMondayInSanFrancisco);
    ASSERT_NE(open(), nullptr);
    list()->setCurrentIndex(list()->model()->index(2, 0));
    window->run_command(rs::IDM_PLAN);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].places, (std::vector<std::string>{"Local time zone", "Bangalore",
                                                            "San Francisco", "S\xC3\xA3o Paulo"}));
    EXPECT_EQ(requests[0].place, 3) << "the selected row by default";

    EXPECT_TRUE(window->showing_plan());
    EXPECT_EQ(window->windowTitle(), "Chronomap - planning Mon 10 Jul 12:00 PM");
    EXPECT_EQ(clock_line()->text(), "Plan 12:00 PM  Mon");
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Bangalore, 9:30 PM Mon, evening",
                                                  "San Francisco, 9:00 AM Mon, working hours",
                                                  "S\xC3\xA3o Paulo, 1:00 PM Mon, working hours"}));
    const QVariant part = list()->model()->index(0, 0).data(LocationListModel::DayPartRole);
    EXPECT_EQ(part.toInt(), static_cast<int>(DayPart::fringe));

    // The minute tick leaves the plan alone; the command again returns to now.
    set_fixed_clock(ClockReading{1995, 6, 10, 14, 31, 0});
    for (QTimer* timer : window->findChildren<QTimer*>())
        if (timer->objectName() != "plan_idle") QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(clock_line()->text(), "Plan 12:00 PM  Mon");
    window->run_command(rs::IDM_PLAN);
    EXPECT_FALSE(window->showing_plan());
    EXPECT_EQ(window->windowTitle(), "Chronomap");
    EXPECT_EQ(clock_line()->text(), " 2:31 PM  Mon");
    EXPECT_EQ(spoken()[0], "Bangalore, 12:01 AM Tue");
    EXPECT_FALSE(list()->model()->index(0, 0).data(LocationListModel::DayPartRole).isValid());
    EXPECT_FALSE(window->dirty()) << "a plan is never saved";
}

TEST_F(Planning, KeysAndTheWheelStepThePlanAndEscapeReturnsToNow) {
    answer(kNineMondayInSanFrancisco);
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_PLAN);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* line;
    } steps[] = {
        {Qt::Key_Right, Qt::ControlModifier, "Plan 12:15 PM  Mon"},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, "Plan  1:15 PM  Mon"},
        {Qt::Key_Left, Qt::ControlModifier, "Plan  1:00 PM  Mon"},
        {Qt::Key_PageDown, Qt::ControlModifier, "Plan  1:00 PM  Tue"},
        {Qt::Key_PageUp, Qt::ControlModifier, "Plan  1:00 PM  Mon"},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, "Plan 12:00 PM  Mon"},
    };
    for (const auto& s : steps) {
        key(s.key, s.modifiers);
        EXPECT_EQ(clock_line()->text(), s.line);
    }
    EXPECT_EQ(box()->text(), "") << "the box kept none of the stepping keys";
    EXPECT_EQ(window->windowTitle(), "Chronomap - planning Mon 10 Jul 12:00 PM");

    const QPoint middle = clock_line()->rect().center();
    QWheelEvent up(middle, clock_line()->mapToGlobal(middle), QPoint(), QPoint(0, 240),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(clock_line(), &up);
    EXPECT_EQ(clock_line()->text(), "Plan 12:30 PM  Mon");

    key(Qt::Key_Escape);
    EXPECT_FALSE(window->showing_plan());
    EXPECT_EQ(clock_line()->text(), " 2:30 PM  Mon");
    // Without a plan the keys are the box's own again.
    box()->setText("Ban");
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(box()->cursorPosition(), 0);
}

TEST_F(Planning, TheCaptionTakesTheClockFormChosenDuringThePlan) {
    answer(kNineMondayInSanFrancisco);
    dialogs.display_options = [](QWidget*, const Settings& s) {
        Settings changed = s;
        changed.use_24_hour = 1;
        return std::optional<Settings>(changed);
    };
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_PLAN);
    window->run_command(rs::IDM_DISPLAY_OPTIONS);
    EXPECT_TRUE(window->showing_plan());
    EXPECT_EQ(clock_line()->text(), "Plan 12:00 Hrs  Mon");
    EXPECT_EQ(window->windowTitle(), "Chronomap - planning Mon 10 Jul 12:00");
}

TEST_F(Planning, CtrlCCopiesThePlanUnlessTheBoxHoldsASelection) {
    answer(kNineMondayInSanFrancisco);
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_PLAN);
    QGuiApplication::clipboard()->setText("before");
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "Mon 10 Jul 12:00 Local (UTC-04:00)\n"
              "Mon 10 Jul 21:30 Bangalore (UTC+05:30)\n"
              "Mon 10 Jul 09:00 San Francisco (UTC-07:00)\n"
              "Mon 10 Jul 13:00 S\xC3\xA3o Paulo (UTC-03:00)\n");

    box()->setText("Sao");
    box()->selectAll();
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Sao");
    EXPECT_TRUE(window->showing_plan());
}

TEST_F(Planning, FiveMinutesWithoutInputReturnToNow) {
    answer(kNineMondayInSanFrancisco);
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_PLAN);
    auto* idle = window->findChild<QTimer*>("plan_idle");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->interval(), 5 * 60 * 1000);
    EXPECT_TRUE(idle->isActive());
    idle->setInterval(1);
    idle->start();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->showing_plan(); }));
    EXPECT_EQ(window->windowTitle(), "Chronomap");
}

TEST_F(Planning, ASkippedTimeIsTakenAfterTheJumpAndTheCaptionSaysSo) {
    // 00:30 on 12 March 1995, the day San Francisco's record starts daylight saving.
    answer(PlanChoice{{0, 30}, {PlanDay::Kind::date, 0, 1995, 2, 12}, 2});
    ASSERT_NE(open(), nullptr);
    window->run_command(rs::IDM_PLAN);
    EXPECT_EQ(window->windowTitle().toStdString(),
              "Chronomap - planning Sun 12 Mar 4:30 AM (00:30 is skipped in San Francisco: "
              "01:30 there)");
    EXPECT_EQ(spoken()[1], "San Francisco, 1:30 AM Sun, night");
}

TEST(PlanShades, EachKeepsBlackTextAboveFourAndAHalfToOne) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    std::vector<double> seen;
    for (const DayPart part : {DayPart::working, DayPart::fringe, DayPart::night}) {
        const double l = luminance(day_part_shade(static_cast<int>(part)));
        EXPECT_GE((l + 0.05) / 0.05, 4.5) << static_cast<int>(part);
        seen.push_back(l);
    }
    EXPECT_GT(seen[0], seen[2]) << "night is the darkest";
    EXPECT_NE(seen[0], seen[1]);
}

}  // namespace
}  // namespace chronomap::testing
