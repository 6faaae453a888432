// Chronomap: a world clock for one user.
#include <QApplication>

#include "app/shell.h"
#include "app/single_instance.h"
#include "ui/main/main_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    using chronomap::MainWindow;
    const chronomap::app::MainWindowHooks hooks{
        []() -> QWidget* { return MainWindow::create(); },
        [](QWidget* window, const QRect& outer) { static_cast<MainWindow*>(window)->place_and_show(outer); },
        [](QWidget* window, int id) { static_cast<MainWindow*>(window)->run_command(id); },
    };
    return chronomap::app::run_shell(hooks, chronomap::app::default_lock_path());
}
