#include "app/shell.h"

#include <memory>

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include "app/accelerators.h"
#include "app/placement.h"
#include "app/single_instance.h"
#include "platform/ctl3d.h"
#include "platform/message_box.h"
#include "platform/screen.h"
#include "resources/assets.h"

namespace chronomap::app {

int run_shell(const WindowFactory& create_window, const QString& lock_path) {
    SingleInstance instance(lock_path);
    if (!instance.acquire()) {
        // The running copy is neither activated nor told.
        platform::message_box(nullptr, QString::fromLatin1(kSecondCopyText),
                              QString::fromLatin1(kSecondCopyCaption),
                              platform::MB_ICONEXCLAMATION | platform::MB_OK);
        return 0;
    }

    platform::register_3d_controls();
    platform::auto_subclass_3d_dialogs();

    // The X11 window class comes from the application name, read when the
    // first window is made.
    QCoreApplication::setApplicationName(QStringLiteral("chronomap"));
    QGuiApplication::setDesktopFileName(QStringLiteral("chronomap"));

    std::unique_ptr<platform::ShellWindow> window = create_window();
    if (window == nullptr) {
        platform::unregister_3d_controls();
        return 0;
    }
    window->widget()->setWindowIcon(QIcon(QString::fromLatin1(resources::kIconPath)));

    // The window measured the screen while it was being created.
    const platform::ScreenResolution dpi = platform::screen_resolution();
    window->place_and_show(initial_outer_rect(dpi.x, dpi.y));

    int code = 0;
    {
        AcceleratorFilter accelerators(window->widget(),
                                       [&window](int id) { window->run_command(id); });
        QCoreApplication::instance()->installEventFilter(&accelerators);
        code = QApplication::exec();
        QCoreApplication::instance()->removeEventFilter(&accelerators);
    }

    window.reset();
    platform::unregister_3d_controls();
    return code;
}

}  // namespace chronomap::app
