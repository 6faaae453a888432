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

#include "app/ending.h"
#include "app/shell.h"
#include "app/single_instance.h"
#include "platform/ctl3d.h"
#include "platform/message_box_testing.h"
#include "platform/screen_testing.h"
#include "ui/main/shell_window.h"
#include "resources/menu.h"
#include "tests/support/ui_seams.h"

namespace chronomap::app {
namespace {

// A main window whose placing and commands the test chooses.
class FakeWindow : public QWidget, public ShellWindow {
public:
    std::function<void(FakeWindow&, const QRect&)> on_place;
    std::function<void(int)> on_command;
    std::function<void()> on_delete;
    EndingSave ending{EndingSave::Outcome::saved, "chronomp.dat", 0};
    int ending_saves = 0;

    ~FakeWindow() override {
        if (on_delete) on_delete();
    }
    QWidget* widget() override { return this; }
    void place_and_show(const QRect& outer) override { on_place(*this, outer); }
    void run_command(int id) override { on_command(id); }
    EndingSave save_before_ending() override {
        ++ending_saves;
        return ending;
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
        testing_support::message_boxes(seams, [this](QWidget* owner, const QString& text, const QString& caption,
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
    testing_support::Seams seams;
    int created = 0;
};

TEST_F(ShellTest, SecondCopyShowsOnlyItsBoxAndEndsWithZero) {
    SingleInstance running(lock_folders());
    ASSERT_EQ(running.acquire(), SingleInstance::Outcome::locked);
    const auto refuse = [this]() -> std::unique_ptr<ShellWindow> {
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
    const auto refuse = [&]() -> std::unique_ptr<ShellWindow> {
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
    testing_support::screen(seams, {120, 120});
    QPointer<FakeWindow> window;
    QPointer<QLineEdit> box;
    QRect outer;
    QIcon icon;
    std::vector<int> commands;
    bool kit_during_loop = false;

    const auto create = [&]() -> std::unique_ptr<ShellWindow> {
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
        const auto create = [&]() -> std::unique_ptr<ShellWindow> {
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
            return made;
        };
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run_shell(create, lock_folders()), c.code);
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

TEST_F(ShellTest, AnExitSavesThroughTheWindowOnlyWhileTheLoopRuns) {
    bool armed_in_loop = false;
    bool armed_at_delete = true;
    const auto create = [&]() -> std::unique_ptr<ShellWindow> {
        EXPECT_FALSE(Ending::armed()) << "nothing to save before the window is shown";
        auto made = window_that_runs([&](FakeWindow&) {
            armed_in_loop = Ending::armed();
            QCoreApplication::exit(0);
        });
        made->on_delete = [&] { armed_at_delete = Ending::armed(); };
        return made;
    };
    EXPECT_EQ(run_shell(create, lock_folders()), 0);
    EXPECT_TRUE(armed_in_loop);
    EXPECT_FALSE(armed_at_delete) << "disarmed before the window goes";
}

TEST_F(ShellTest, NoLockAnywhereIsSaidAndTheProgramRuns) {
    const std::string not_a_folder = dir.filePath("a-file").toStdString();
    QFile file(QString::fromStdString(not_a_folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    bool ran = false;
    const auto create = [&]() -> std::unique_ptr<ShellWindow> {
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
