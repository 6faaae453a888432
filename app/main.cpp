// Chronomap: a world clock for one user.
#include <cstdio>
#include <string>
#include <memory>

#include <QApplication>

#include "app/shell.h"
#include "app/single_instance.h"
#include "platform/font_config.h"
#include "platform/fonts.h"
#include "platform/screen.h"
#include "platform/session_bus.h"
#include "platform/style.h"
#include "tzdb/computer_zone.h"
#include "ui/main/main_window.h"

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
    chronomap::platform::use_screen_pixels();
    chronomap::platform::skip_unreachable_session_bus();
    QApplication application(toolkit_argc, toolkit_argv);
    chronomap::platform::use_only_drawn_faces();
    chronomap::platform::use_desktop_style();
    chronomap::platform::use_plain_application_font();
    const auto create_window = []() -> std::unique_ptr<chronomap::ShellWindow> {
        return std::unique_ptr<chronomap::MainWindow>(chronomap::MainWindow::create());
    };
    return chronomap::app::run_shell(create_window, chronomap::app::default_lock_folders());
}
