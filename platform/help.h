// The help viewer: the built-in help document, opened at its contents.
#pragma once

class QWidget;

namespace chronomap::platform {

void open_help(QWidget* owner);  // shows (or raises) the help window at its contents
void quit_help();                // closes it, if open
[[nodiscard]] bool help_is_open();
[[nodiscard]] QWidget* help_window();  // nullptr when not open

}  // namespace chronomap::platform
