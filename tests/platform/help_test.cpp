#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <QWidget>

#include "platform/help.h"

namespace chronomap::platform {
namespace {

int help_windows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "help") ++n;
    return n;
}

TEST(Help, OpensTheBuiltInDocumentAtItsContents) {
    QWidget owner;
    open_help(&owner);
    ASSERT_TRUE(help_is_open());
    QWidget* window = help_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr);  // a modal dialog of the owner leaves it usable
    auto* browser = window->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source().fragment(), "contents");
    EXPECT_EQ(browser->documentTitle(), "Chronomap Help");
    EXPECT_TRUE(browser->toPlainText().contains("Adding a place"));
    quit_help();
}

TEST(Help, OpeningAgainRaisesTheSameWindow) {
    open_help(nullptr);
    QWidget* first = help_window();
    open_help(nullptr);
    EXPECT_EQ(help_window(), first);
    EXPECT_EQ(help_windows(), 1);

    // Closed by the user, it comes back on the next request.
    first->close();
    EXPECT_FALSE(help_is_open());
    open_help(nullptr);
    EXPECT_TRUE(help_is_open());
    EXPECT_EQ(help_windows(), 1);
    quit_help();
}

TEST(Help, QuitClosesTheWindow) {
    quit_help();  // nothing open: nothing happens
    open_help(nullptr);
    quit_help();
    EXPECT_FALSE(help_is_open());
    EXPECT_EQ(help_window(), nullptr);
    EXPECT_EQ(help_windows(), 0);
}

}  // namespace
}  // namespace chronomap::platform
