#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/accelerators.h"
#include "resources/menu.h"

namespace chronomap::app {
namespace {

using resources::IDM_ADD;
using resources::IDM_CHANGE;
using resources::IDM_HELP;
using resources::IDM_SAVE;

TEST(AcceleratorTable, KeysAndTheirCommands) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int id;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::ControlModifier, IDM_ADD},
        {Qt::Key_S, Qt::ControlModifier, IDM_SAVE},
        {Qt::Key_Return, Qt::NoModifier, IDM_CHANGE},
        {Qt::Key_Enter, Qt::KeypadModifier, IDM_CHANGE},
        {Qt::Key_A, Qt::NoModifier, 0},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 0},
        {Qt::Key_Return, Qt::ShiftModifier, 0},
        {Qt::Key_Return, Qt::ControlModifier, 0},
        {Qt::Key_C, Qt::ControlModifier, 0},
        {Qt::Key_F1, Qt::NoModifier, IDM_HELP},
        {Qt::Key_F1, Qt::ShiftModifier, 0},
        {Qt::Key_Delete, Qt::NoModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accelerator_command(c.key, c.modifiers), c.id) << c.key << " " << c.modifiers;
}

// A stand-in main window: a type-ahead box in a top-level window.
class AcceleratorFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        box = new QLineEdit("Paris", &window);
        layout->addWidget(box);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        box->deselect();
        qApp->installEventFilter(&filter);
    }
    void TearDown() override { qApp->removeEventFilter(&filter); }

    // Through the window, as the desktop delivers a key: shortcut override,
    // window handle, focus widget.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.windowHandle(), Qt::Key(key), modifiers);
    }

    QWidget window;
    QLineEdit* box = nullptr;
    std::vector<int> commands;
    AcceleratorFilter filter{&window, [this](int id) { commands.push_back(id); }};
};

TEST_F(AcceleratorFilterTest, CtrlAInTheBoxRunsAddOnceAndSelectsNothing) {
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(commands, std::vector<int>{IDM_ADD});
    EXPECT_FALSE(box->hasSelectedText());
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(commands, (std::vector<int>{IDM_ADD, IDM_SAVE}));
    press(Qt::Key_F1);
    EXPECT_EQ(commands, (std::vector<int>{IDM_ADD, IDM_SAVE, IDM_HELP}));
}

TEST_F(AcceleratorFilterTest, ReturnAndKeypadEnterBothRunChange) {
    press(Qt::Key_Return);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(commands, (std::vector<int>{IDM_CHANGE, IDM_CHANGE}));
    // Other keys go on to the box.
    press(Qt::Key_X);
    EXPECT_EQ(box->text(), "Parisx");
    EXPECT_EQ(commands.size(), 2u);
}

TEST_F(AcceleratorFilterTest, NothingWhileAModalDialogIsOpen) {
    QDialog dialog(&window);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.open();
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    // Straight to the box, past the modal blocking: the filter itself stands down.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(box->hasSelectedText());  // Ctrl+A went to the box

    dialog.close();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(commands, std::vector<int>{IDM_ADD});
}

TEST_F(AcceleratorFilterTest, NothingWhileAMenuIsOpen) {
    QMenu menu(&window);
    menu.addAction("Help...");
    menu.popup(window.geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(commands.empty());
    menu.close();
}

TEST_F(AcceleratorFilterTest, KeysForAnotherWindowAreLeftToIt) {
    QWidget other;  // the help window, say
    auto* text = new QLineEdit("Contents", &other);
    other.show();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(text->hasSelectedText());
}

}  // namespace
}  // namespace chronomap::app
