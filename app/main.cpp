// Chronomap: a world clock for one user.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include <QApplication>

#include "app/ending.h"
#include "app/shell.h"
#include "app/single_instance.h"
#include "platform/fonts.h"
#include "platform/style.h"
#include "tzdb/computer_zone.h"
#include "ui/main/main_window.h"

namespace {

// Armed while the window runs. Qt ends the process with exit(1) when the X
// connection breaks; the store alone still works then.
std::function<chronomap::EndingSave()> save_at_exit;

void save_when_ended_abruptly() {
    if (!save_at_exit) return;
    const auto save = std::exchange(save_at_exit, nullptr);
    (void)chronomap::app::report_ending(save());
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything reads local time: a FIFO in the zone's place would
    // stall the C library's first reading.
    if (const std::string& unsafe = chronomap::tzdb::guard_computer_zone().unsafe; !unsafe.empty())
        std::fprintf(stderr, "chronomap: this computer's zone is not followed: %s\n", unsafe.c_str());
    // The program reads no command line: the toolkit gets only its name, so
    // "-reverse" and the like change nothing (its QT_* environment still works).
    char fallback_name[] = "chronomap";
    char* toolkit_argv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name, nullptr};
    int toolkit_argc = 1;
    // The menu bar lies inside the window: the desktop's own menu bar, which
    // Qt would otherwise look for over D-Bus at start, is never used.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication application(toolkit_argc, toolkit_argv);
    chronomap::platform::use_desktop_style();
    chronomap::platform::use_plain_application_font();
    const auto create_window = []() -> std::unique_ptr<chronomap::platform::ShellWindow> {
        return std::unique_ptr<chronomap::MainWindow>(chronomap::MainWindow::create());
    };
    const auto arm_exit_save = [](std::function<chronomap::EndingSave()> save) {
        // Registered late, so it runs before the exit handlers Qt made so far.
        static const bool registered = std::atexit(save_when_ended_abruptly) == 0;
        (void)registered;
        save_at_exit = std::move(save);
    };
    return chronomap::app::run_shell(create_window, chronomap::app::default_lock_folders(),
                                     arm_exit_save);
}
