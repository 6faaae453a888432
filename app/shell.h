// The program from start-up to shut-down, around the main window it is given.
#pragma once

#include <functional>
#include <memory>

#include "app/single_instance.h"
#include "platform/shell_window.h"
#include "store/ending.h"

namespace chronomap::app {

// Builds the main window, or returns nullptr when it refused creation (after
// showing its own message).
using WindowFactory = std::function<std::unique_ptr<platform::ShellWindow>()>;

inline constexpr const char* kSecondCopyText = "Only one instance of this program may be run at a time";
inline constexpr const char* kSecondCopyCaption = "Time Zone";
inline constexpr const char* kNoLockText =
    "No lock against a second copy of this program could be made, so another copy may be "
    "running. This copy runs all the same.";

// Given the window's ending save once the window exists, so that an exit hook
// can save through it, and an empty function once the message loop has ended.
using ExitSaveArm = std::function<void(std::function<EndingSave()>)>;

// Needs the QApplication made. Returns the program's exit code: 0 for a second
// copy and for a window that refused creation, else the message loop's code.
// SIGTERM, SIGHUP, SIGINT and SIGQUIT reject any open dialog and end the loop,
// and the session's end saves, each with the window's ending save; a failed
// save at a signal gives exit code 1. The window is deleted before the 3-D
// controls are unregistered.
[[nodiscard]] int run_shell(const WindowFactory& create_window, const LockFolders& lock_folders,
                            const ExitSaveArm& arm_exit_save = {});

}  // namespace chronomap::app
