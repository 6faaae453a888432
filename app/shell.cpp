#include "app/shell.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QWidget>

#include "app/accelerators.h"
#include "app/ending.h"
#include "app/placement.h"
#include "app/single_instance.h"
#include "platform/ctl3d.h"
#include "platform/icon.h"
#include "platform/message_box.h"
#include "platform/screen.h"
#include "store/files.h"

namespace chronomap::app {

int run_shell(const WindowFactory& create_window, const LockFolders& lock_folders) {
    SingleInstance instance(lock_folders);
    switch (instance.acquire()) {
        case SingleInstance::Outcome::locked:
            // No other copy can be saving now: what a killed save left goes.
            remove_leftover_temporaries();
            break;
        case SingleInstance::Outcome::another_copy_runs:
            // The running copy is neither activated nor told.
            platform::message_box(nullptr, QString::fromLatin1(kSecondCopyText),
                                  QString::fromLatin1(kSecondCopyCaption),
                                  platform::MB_ICONEXCLAMATION | platform::MB_OK);
            return 0;
        case SingleInstance::Outcome::no_lock:
            // The user sees whether another copy runs, and decides.
            platform::message_box(nullptr, QString::fromLatin1(kNoLockText),
                                  QString::fromLatin1(kSecondCopyCaption),
                                  platform::MB_ICONEXCLAMATION | platform::MB_OK);
            break;
    }

    platform::register_3d_controls();
    platform::auto_subclass_3d_dialogs();

    // The X11 window class comes from the application name, read when the
    // first window is made.
    QCoreApplication::setApplicationName(QStringLiteral("chronomap"));
    QGuiApplication::setDesktopFileName(QStringLiteral("chronomap"));

    std::unique_ptr<ShellWindow> window = create_window();
    if (window == nullptr) {
        platform::unregister_3d_controls();
        return 0;
    }
    window->widget()->setWindowIcon(platform::program_icon());

    // The window measured the screen while it was being created.
    const platform::ScreenResolution dpi = platform::screen_resolution();
    window->place_and_show(initial_outer_rect(dpi.x, dpi.y));

    int code = 0;
    {
        Ending ending;
        ending.arm([&window] { return window->save_before_ending(); });
        AcceleratorFilter accelerators(window->widget(),
                                       [&window](int id) { window->run_command(id); });
        QCoreApplication::instance()->installEventFilter(&accelerators);
        code = QApplication::exec();
        QCoreApplication::instance()->removeEventFilter(&accelerators);
        if (ending.requested()) code = ending.save_and_report();
        ending.disarm();
    }

    window.reset();
    platform::unregister_3d_controls();
    return code;
}

}  // namespace chronomap::app
