#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/shell.h"
#include "app/single_instance.h"
#include "platform/ctl3d.h"
#include "platform/message_box_testing.h"
#include "platform/screen_testing.h"
#include "platform/shell_window.h"
#include "resources/menu.h"

namespace chronomap::app {
namespace {

// A main window whose placing and commands the test chooses.
class FakeWindow : public QWidget, public platform::ShellWindow {
public:
    std::function<void(FakeWindow&, const QRect&)> on_place;
    std::function<void(int)> on_command;

    QWidget* widget() override { return this; }
    void place_and_show(const QRect& outer) override { on_place(*this, outer); }
    void run_command(int id) override { on_command(id); }
};

struct Box {
    QWidget* owner;
    QString text;
    QString caption;
    unsigned style;
    bool kit_registered;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_message_box_presenter([this](QWidget* owner, const QString& text,
                                                   const QString& caption, unsigned style) {
            boxes.push_back({owner, text, caption, style, platform::dialogs_3d()});
            return platform::IDOK;
        });
    }
    void TearDown() override { platform::set_message_box_presenter({}); }

    QString lock_path() const { return dir.filePath("chronomap.lock"); }

    QTemporaryDir dir;
    std::vector<Box> boxes;
    int created = 0;
};

TEST_F(ShellTest, SecondCopyShowsOnlyItsBoxAndEndsWithZero) {
    SingleInstance running(lock_path());
    ASSERT_TRUE(running.acquire());
    const auto refuse = [this]() -> std::unique_ptr<platform::ShellWindow> {
        ++created;
        return nullptr;
    };
    EXPECT_EQ(run_shell(refuse, lock_path()), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "Only one instance of this program may be run at a time");
    EXPECT_EQ(boxes[0].caption, "Time Zone");
    EXPECT_EQ(boxes[0].style, platform::MB_ICONEXCLAMATION | platform::MB_OK);
    EXPECT_FALSE(boxes[0].kit_registered);
    EXPECT_EQ(created, 0);
}

TEST_F(ShellTest, RefusedWindowEndsWithZeroAndTheKitUnregistered) {
    bool registered_at_creation = false;
    const auto refuse = [&]() -> std::unique_ptr<platform::ShellWindow> {
        ++created;
        registered_at_creation = platform::dialogs_3d();
        return nullptr;
    };
    EXPECT_EQ(run_shell(refuse, lock_path()), 0);
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(registered_at_creation);
    EXPECT_FALSE(platform::dialogs_3d());
    EXPECT_TRUE(boxes.empty());
    // The lock went with the run: the next start is not a second copy.
    SingleInstance next(lock_path());
    EXPECT_TRUE(next.acquire());
}

TEST_F(ShellTest, PlacesTheWindowRunsTheLoopAndReturnsItsCode) {
    platform::set_screen_resolution({120, 120});
    QPointer<FakeWindow> window;
    QPointer<QLineEdit> box;
    QRect outer;
    QIcon icon;
    std::vector<int> commands;
    bool kit_during_loop = false;

    const auto create = [&]() -> std::unique_ptr<platform::ShellWindow> {
        auto made = std::make_unique<FakeWindow>();
        window = made.get();
        box = new QLineEdit(made.get());
        made->on_place = [&](FakeWindow& w, const QRect& r) {
            outer = r;
            w.setGeometry(r);
            w.show();
            QTimer::singleShot(0, [&] {
                icon = window->windowIcon();
                kit_during_loop = platform::dialogs_3d();
                box->setFocus();
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QCoreApplication::exit(7);
            });
        };
        made->on_command = [&](int id) { commands.push_back(id); };
        return made;
    };
    // Should the loop never end by itself.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });

    EXPECT_EQ(run_shell(create, lock_path()), 7);
    EXPECT_EQ(outer, QRect(36, 36, 372, 480));
    EXPECT_EQ(commands, std::vector<int>{resources::IDM_ADD});
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(kit_during_loop);
    EXPECT_FALSE(platform::dialogs_3d());
    EXPECT_TRUE(window.isNull());  // deleted before the kit went
    EXPECT_EQ(QCoreApplication::applicationName(), "chronomap");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "chronomap");
}

}  // namespace
}  // namespace chronomap::app
