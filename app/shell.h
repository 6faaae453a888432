// The program from start-up to shut-down, around the main window it is given.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "platform/shell_window.h"

namespace chronomap::app {

// Builds the main window, or returns nullptr when it refused creation (after
// showing its own message).
using WindowFactory = std::function<std::unique_ptr<platform::ShellWindow>()>;

inline constexpr const char* kSecondCopyText = "Only one instance of this program may be run at a time";
inline constexpr const char* kSecondCopyCaption = "Time Zone";

// Needs the QApplication made. Returns the program's exit code: 0 for a second
// copy and for a window that refused creation, else the message loop's code.
// The window is deleted before the 3-D controls are unregistered.
[[nodiscard]] int run_shell(const WindowFactory& create_window, const QString& lock_path);

}  // namespace chronomap::app
