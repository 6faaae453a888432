// The program from start-up to shut-down, around the main window it is given.
#pragma once

#include <functional>
#include <memory>

#include "app/single_instance.h"
#include "ui/main/shell_window.h"

namespace chronomap::app {

// Builds the main window, or returns nullptr when it refused creation (after
// showing its own message).
using WindowFactory = std::function<std::unique_ptr<ShellWindow>()>;

inline constexpr const char* kSecondCopyText = "Only one instance of this program may be run at a time";
inline constexpr const char* kSecondCopyCaption = "Time Zone";
inline constexpr const char* kNoLockText =
    "No lock against a second copy of this program could be made, so another copy may be "
    "running. This copy runs all the same.";

// Needs the QApplication made. Returns the program's exit code: 0 for a second
// copy and for a window that refused creation, else the message loop's code.
// While the loop runs, SIGTERM, SIGHUP, SIGINT and SIGQUIT reject any open
// dialog and end the loop, and the session's end and an exit save, each with
// the window's ending save; a failed save at a signal gives exit code 1. The
// window is deleted before the 3-D controls are unregistered.
[[nodiscard]] int run_shell(const WindowFactory& create_window, const LockFolders& lock_folders);

}  // namespace chronomap::app
