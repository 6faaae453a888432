#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QFile>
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
#include "tests/support/ui_seams.h"

namespace chronomap::app {
namespace {

// A main window whose placing and commands the test chooses.
class FakeWindow : public QWidget, public platform::ShellWindow {
public:
    std::function<void(FakeWindow&, const QRect&)> on_place;
    std::function<void(int)> on_command;
    EndingSave ending{EndingSave::Outcome::saved, "chronomp.dat", 0};
    int ending_saves = 0;

    QWidget* widget() override { return this; }
    void place_and_show(const QRect& outer) override { on_place(*this, outer); }
    void run_command(int id) override { on_command(id); }
    std::function<EndingSave()> ending_save() override {
        return [this] {
            ++ending_saves;
            return ending;
        };
    }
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
        seams.message_boxes([this](QWidget* owner, const QString& text, const QString& caption,
                                   unsigned style) {
            boxes.push_back({owner, text, caption, style, platform::dialogs_3d()});
            return platform::IDOK;
        });
    }

    LockFolders lock_folders() const {
        return {dir.path().toStdString(), dir.filePath("fallback").toStdString()};
    }

    QTemporaryDir dir;
    std::vector<Box> boxes;
    testing_support::UiSeams seams;
    int created = 0;
};

TEST_F(ShellTest, SecondCopyShowsOnlyItsBoxAndEndsWithZero) {
    SingleInstance running(lock_folders());
    ASSERT_EQ(running.acquire(), SingleInstance::Outcome::locked);
    const auto refuse = [this]() -> std::unique_ptr<platform::ShellWindow> {
        ++created;
        return nullptr;
    };
    EXPECT_EQ(run_shell(refuse, lock_folders()), 0);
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
    EXPECT_EQ(run_shell(refuse, lock_folders()), 0);
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(registered_at_creation);
    EXPECT_FALSE(platform::dialogs_3d());
    EXPECT_TRUE(boxes.empty());
    // The lock went with the run: the next start is not a second copy.
    SingleInstance next(lock_folders());
    EXPECT_EQ(next.acquire(), SingleInstance::Outcome::locked);
}

TEST_F(ShellTest, PlacesTheWindowRunsTheLoopAndReturnsItsCode) {
    seams.screen({120, 120});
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

    EXPECT_EQ(run_shell(create, lock_folders()), 7);
    EXPECT_EQ(outer, QRect(36, 36, 372, 480));
    EXPECT_EQ(commands, std::vector<int>{resources::IDM_ADD});
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(kit_during_loop);
    EXPECT_FALSE(platform::dialogs_3d());
    EXPECT_TRUE(window.isNull());  // deleted before the kit went
    EXPECT_EQ(QCoreApplication::applicationName(), "chronomap");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "chronomap");
}

// A window that shows and then runs step once the loop runs.
std::unique_ptr<FakeWindow> window_that_runs(std::function<void(FakeWindow&)> step) {
    auto made = std::make_unique<FakeWindow>();
    made->on_place = [step](FakeWindow& w, const QRect& r) {
        w.setGeometry(r);
        w.show();
        QTimer::singleShot(0, &w, [&w, step] { step(w); });
    };
    made->on_command = [](int) {};
    // Should the loop never end by itself.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    return made;
}

TEST_F(ShellTest, EndingSignalRejectsTheOpenDialogThenSavesAndEndsWithTheSavesCode) {
    struct Case {
        int signal_number;
        EndingSave ending;
        int code;
        const char* said;  // on stderr
    };
    const Case cases[] = {
        {SIGTERM, {EndingSave::Outcome::saved, "chronomp.dat", 0}, 0, ""},
        {SIGHUP, {EndingSave::Outcome::nothing_to_save, "", 0}, 0, ""},
        {SIGINT, {EndingSave::Outcome::saved_beside, "chronomp.dat.recovered-1", 0}, 0,
         "saved to chronomp.dat.recovered-1"},
        {SIGQUIT, {EndingSave::Outcome::failed, "chronomp.dat", ENOSPC}, 1,
         "could not be saved to chronomp.dat: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal_number);
        int dialog_result = -1;
        int saves_while_the_dialog_ran = -1;
        FakeWindow* shown = nullptr;
        const auto create = [&]() -> std::unique_ptr<platform::ShellWindow> {
            auto made = window_that_runs([&](FakeWindow& w) {
                QDialog dialog(&w);
                QTimer::singleShot(0, &dialog, [&] { std::raise(c.signal_number); });
                dialog_result = dialog.exec();
                saves_while_the_dialog_ran = w.ending_saves;
                // What a command does after its dialog: the program still ends.
                QDialog next(&w);
                QTimer::singleShot(0, &next, [&] { next.accept(); });
                next.exec();
            });
            made->ending = c.ending;
            shown = made.get();
            return made;
        };
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run_shell(create, lock_folders(), [&](std::function<EndingSave()> save) {
                      // The window still lives whenever the exit hook is armed or disarmed.
                      EXPECT_NE(shown, nullptr);
                      if (save) {
                          EXPECT_EQ(shown->ending_saves, 0);
                      }
                  }),
                  c.code);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(dialog_result, QDialog::Rejected);
        EXPECT_EQ(saves_while_the_dialog_ran, 0) << "saved before the command had finished";
        if (std::string(c.said).empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
    }
}

TEST_F(ShellTest, ExitHookIsArmedWithTheWindowsSaveAndDisarmedWhenTheLoopEnds) {
    QPointer<FakeWindow> window;
    std::vector<bool> armed;  // with a save, or disarmed
    std::vector<bool> window_alive;
    int saves_through_hook = 0;
    const auto create = [&]() -> std::unique_ptr<platform::ShellWindow> {
        auto made = window_that_runs([](FakeWindow&) { QCoreApplication::exit(0); });
        window = made.get();
        return made;
    };
    EXPECT_EQ(run_shell(create, lock_folders(),
                        [&](std::function<EndingSave()> save) {
                            armed.push_back(static_cast<bool>(save));
                            window_alive.push_back(!window.isNull());
                            if (save) {
                                (void)save();
                                saves_through_hook = window->ending_saves;
                            }
                        }),
              0);
    EXPECT_EQ(armed, (std::vector<bool>{true, false}));
    EXPECT_EQ(window_alive, (std::vector<bool>{true, true}));
    EXPECT_EQ(saves_through_hook, 1);
    EXPECT_TRUE(window.isNull());
}

TEST_F(ShellTest, NoLockAnywhereIsSaidAndTheProgramRuns) {
    const std::string not_a_folder = dir.filePath("a-file").toStdString();
    QFile file(QString::fromStdString(not_a_folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    bool ran = false;
    const auto create = [&]() -> std::unique_ptr<platform::ShellWindow> {
        ++created;
        return window_that_runs([&](FakeWindow&) {
            ran = true;
            QCoreApplication::exit(0);
        });
    };
    EXPECT_EQ(run_shell(create, {not_a_folder, not_a_folder + "/fallback"}), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, kNoLockText);
    EXPECT_EQ(boxes[0].style, platform::MB_ICONEXCLAMATION | platform::MB_OK);
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace chronomap::app
