#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include "platform/accessible_menu.h"

namespace chronomap::platform {
namespace {

TEST(MenuItemSpeech, NameAndShortcutWithoutMnemonicMarksOrLiningBlanks) {
    struct Case {
        const char* text;
        const char* name;
        const char* shortcut;
    };
    const Case cases[] = {
        {"&Save\t          Ctrl+S ", "Save", "Ctrl+S"},
        {"&Change\t           Enter", "Change", "Enter"},
        {"E&xit", "Exit", ""},
        {"Help...", "Help...", ""},
        {"Fish && &Chips", "Fish & Chips", ""},
        {"Trailing&", "Trailing", ""},
        {"\tCtrl+Q", "", "Ctrl+Q"},
    };
    for (const Case& c : cases) {
        const MenuItemSpeech speech = menu_item_speech(QString::fromLatin1(c.text));
        EXPECT_EQ(speech.name, QLatin1String(c.name)) << c.text;
        EXPECT_EQ(speech.shortcut, QLatin1String(c.shortcut)) << c.text;
    }
}

// A window with a menu bar and one pop-up, as the main window builds them.
class AccessibleMenu : public ::testing::Test {
protected:
    void SetUp() override {
        install_accessible_menus();
        install_accessible_menus();  // a second call changes nothing
        window.menuBar()->setNativeMenuBar(false);
        file = window.menuBar()->addMenu("&File");
        save = file->addAction("&Save\t          Ctrl+S ");
        file->addSeparator();
        exit = file->addAction("E&xit");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QMainWindow window;
    QMenu* file = nullptr;
    QAction* save = nullptr;
    QAction* exit = nullptr;
};

TEST_F(AccessibleMenu, ItemsReadTheirNameAndShortcutApartAndTheMenuShowsItsText) {
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(file);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->childCount(), 3);
    QAccessibleInterface* item = menu->child(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->object(), save);
    EXPECT_EQ(item->role(), QAccessible::MenuItem);
    EXPECT_EQ(item->text(QAccessible::Name), "Save");
    EXPECT_EQ(item->text(QAccessible::Accelerator), "Ctrl+S");
    EXPECT_EQ(item->parent(), menu);
    EXPECT_EQ(menu->indexOfChild(item), 0);
    EXPECT_EQ(menu->child(1)->role(), QAccessible::Separator);
    EXPECT_EQ(menu->child(2)->text(QAccessible::Name), "Exit");
    EXPECT_EQ(save->text(), "&Save\t          Ctrl+S ") << "the shown text stays exact";

    // The bar's titles are Qt's own and lead to the pop-up.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window.menuBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->childCount(), 1);
    EXPECT_EQ(bar->child(0)->text(QAccessible::Name), "File");
    ASSERT_EQ(bar->child(0)->childCount(), 1);
    EXPECT_EQ(bar->child(0)->child(0), menu);
}

TEST_F(AccessibleMenu, OpenMenuTellsTheActiveItemAndPressRunsItOnceTheMenuIsClosed) {
    file->popup(window.geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    file->setActiveAction(save);
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(file)->child(0);
    EXPECT_TRUE(item->state().focused);
    EXPECT_FALSE(item->state().invisible);
    EXPECT_EQ(item->rect().size(), file->actionGeometry(save).size());

    auto* action = item->actionInterface();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    EXPECT_EQ(action->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{"Ctrl+S"});
    QSignalSpy triggered(save, &QAction::triggered);
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(triggered.count(), 0) << "not inside the reader's call";
    EXPECT_TRUE(triggered.wait(1000));

    exit->setEnabled(false);
    QAccessibleInterface* disabled = QAccessible::queryAccessibleInterface(file)->child(2);
    EXPECT_TRUE(disabled->state().disabled);
    EXPECT_TRUE(disabled->actionInterface()->actionNames().isEmpty());
}

TEST_F(AccessibleMenu, ItemOutlivingItsMenuIsInvalidNotDangling) {
    auto* other = new QMenu;
    QAction* kept = other->addAction("&Keep\tK");
    kept->setParent(&window);  // the action outlives the menu
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(kept);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isValid());
    delete other;
    EXPECT_FALSE(item->isValid());
    EXPECT_TRUE(item->state().invalid);
    EXPECT_EQ(item->text(QAccessible::Name), "Keep");
    EXPECT_EQ(item->rect(), QRect());
    EXPECT_EQ(item->parent(), nullptr);
}

}  // namespace
}  // namespace chronomap::platform
