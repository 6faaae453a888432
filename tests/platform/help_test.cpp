#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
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

TEST(Help, EscapeClosesTheWindowAndItsKeysAreListed) {
    open_help(nullptr);
    QWidget* window = help_window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* browser = window->findChild<QTextBrowser*>();
    // The Keys section: from its heading to the next one.
    const QString text = browser->toPlainText();
    const qsizetype keys = text.lastIndexOf(QStringLiteral("\nKeys\n"));
    const QString section = text.mid(keys, text.indexOf(QStringLiteral("\nWhere "), keys) - keys);
    for (const char* key : {"Ctrl+A", "F1", "Delete", "Escape"})
        EXPECT_TRUE(section.contains(QString::fromLatin1(key))) << key << " in " << section.toStdString();
    QTest::keyClick(browser, Qt::Key_Escape);
    EXPECT_FALSE(help_is_open());
    quit_help();
}

TEST(Help, NamesEveryFileChronomapKeepsAndItsFolder) {
    open_help(nullptr);
    const QString text = help_window()->findChild<QTextBrowser*>()->toPlainText();
    for (const char* named : {"chronomp.dat", "predef.dat", "~/.local/share/chronomap",
                              "~/.config/chronomap", "$XDG_CONFIG_HOME/chronomap",
                              "~/.local/state/chronomap", "$XDG_STATE_HOME/chronomap"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(named))) << named;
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
