// The program from start-up to shut-down, around a main window given as hooks.
#pragma once

#include <functional>

#include <QRect>
#include <QString>

class QWidget;

namespace chronomap::app {

struct MainWindowHooks {
    // Builds the window, or returns nullptr when it refused creation (after
    // showing its own message).
    std::function<QWidget*()> create;
    std::function<void(QWidget*, const QRect& outer)> place_and_show;
    std::function<void(QWidget*, int id)> run_command;
};

inline constexpr const char* kSecondCopyText = "Only one instance of this program may be run at a time";
inline constexpr const char* kSecondCopyCaption = "Time Zone";

// Needs the QApplication made. Returns the program's exit code: 0 for a second
// copy and for a window that refused creation, else the message loop's code.
// The window is deleted before the 3-D controls are unregistered.
int run_shell(const MainWindowHooks& hooks, const QString& lock_path);

}  // namespace chronomap::app
