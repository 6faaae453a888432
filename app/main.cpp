// Chronomap: a world clock for one user.
#include <memory>

#include <QApplication>

#include "app/shell.h"
#include "app/single_instance.h"
#include "ui/main/main_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const auto create_window = []() -> std::unique_ptr<chronomap::platform::ShellWindow> {
        return std::unique_ptr<chronomap::MainWindow>(chronomap::MainWindow::create());
    };
    return chronomap::app::run_shell(create_window, chronomap::app::default_lock_path());
}
