// What the program's shell needs of its main window.
#pragma once

#include "store/ending_save.h"

class QRect;
class QWidget;

namespace chronomap {

class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    // The top-level widget: the accelerators act on keys sent to it.
    [[nodiscard]] virtual QWidget* widget() = 0;
    // Places the window so that its outer edges are outer, and shows it.
    virtual void place_and_show(const QRect& outer) = 0;
    // A menu or accelerator command (ids of resources/menu.h).
    virtual void run_command(int id) = 0;
    // Saves unsaved changes as the close box does, but asks nothing: for a
    // program being ended. It touches no Qt, so an exit hook can still run it
    // once the display is gone.
    [[nodiscard]] virtual EndingSave save_before_ending() = 0;

protected:
    ShellWindow() = default;
};

}  // namespace chronomap
