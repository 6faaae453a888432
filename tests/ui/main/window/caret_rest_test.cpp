#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "ui/main/type_ahead_box.h"

namespace chronomap {
namespace {

using namespace std::chrono_literals;

// Timers running for the edit's caret: QLineEdit blinks it from a timer of
// its internal line control.
qsizetype blink_timers(const QLineEdit& edit) {
    qsizetype timers = 0;
    for (QObject* part : edit.findChildren<QObject*>())
        if (qstrcmp(part->metaObject()->className(), "QWidgetLineControl") == 0)
            timers += QAbstractEventDispatcher::instance()->registeredTimers(part).size();
    return timers;
}

// The edit is empty, so anything dark inside its frame is the caret.
bool caret_drawn(QLineEdit& edit) {
    const QImage image = edit.grab().toImage();
    const QRect inside = image.rect().adjusted(3, 3, -3, -3);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 96) return true;
    return false;
}

class CaretRestTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setGeometry(50, 50, 300, 100);
        edit->setGeometry(10, 10, 200, 24);
        other->setGeometry(10, 50, 200, 24);
        rest = new CaretRest(edit, 50ms);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        ASSERT_GE(flash_time, 2) << "the platform's caret does not blink at all";
    }
    void TearDown() override { QGuiApplication::styleHints()->setCursorFlashTime(flash_time); }

    const int flash_time = QGuiApplication::styleHints()->cursorFlashTime();
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    CaretRest* rest = nullptr;  // owned by the edit
};

TEST_F(CaretRestTest, IdleCaretStopsBlinkingButStaysShownAndBlinksAgainAtTheNextInput) {
    const struct {
        const char* what;
        std::function<void()> wake;
    } inputs[] = {
        {"a key", [&] { QTest::keyClick(edit, Qt::Key_A); }},
        {"a click", [&] { QTest::mouseClick(edit, Qt::LeftButton); }},
        {"the focus leaving", [&] { other->setFocus(); }},
        {"the focus coming back", [&] { edit->setFocus(); }},
    };
    EXPECT_EQ(blink_timers(*edit), 1);
    for (const auto& input : inputs) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rest->resting() || focused != edit; }))
            << input.what;
        if (focused == edit) {
            EXPECT_EQ(blink_timers(*edit), 0) << input.what;
            EXPECT_TRUE(caret_drawn(*edit)) << "the resting caret is hidden, before " << input.what;
        }
        input.wake();
        EXPECT_FALSE(rest->resting()) << input.what;
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flash_time) << input.what;
        // Whichever edit has the focus now blinks at the time it had.
        EXPECT_EQ(blink_timers(*qobject_cast<QLineEdit*>(QApplication::focusWidget())), 1)
            << input.what;
    }
    EXPECT_EQ(edit->text(), "a");
}

TEST_F(CaretRestTest, AnEditUnfocusedNeverRestsAndOneGoneGivesTheFlashTimeBack) {
    other->setFocus();
    EXPECT_FALSE(rest->findChild<QTimer*>()->isActive()) << "idle is counted only with the focus";
    EXPECT_FALSE(rest->resting());

    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest->resting(); }));
    delete edit;
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flash_time);
}

}  // namespace
}  // namespace chronomap
