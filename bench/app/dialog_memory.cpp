// The memory the Location dialog leaves behind once it has closed.
//
//   chronomap-bench-dialog DIR [OPENS]
//
// Opens the real main window in DIR (its chronomp.dat and predef.dat), then
// opens the Location dialog OPENS times (121), each time drawn whole and then
// cancelled. Pss_Anon is read after each close, once freed memory has been
// handed back (malloc_trim), and printed as what the first dialog left and
// what each further one added on average (memory grows by pages: one page
// or two over a hundred opens is the heap's own rounding, a leak grows
// steadily):
//   first_kb=... further_kb=...
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "app/placement.h"
#include "platform/ctl3d.h"
#include "platform/fonts.h"
#include "platform/screen.h"
#include "platform/style.h"
#include "store/files.h"
#include "ui/main/first_paint.h"
#include "ui/dialogs/dialogs.h"
#include "ui/main/main_window.h"

namespace {

long long pss_anon_kb() {
    // Freed blocks are handed back first: what stays is what is kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    // Read without the heap: a buffer taken here would be counted.
    char text[4096];
    const int fd = open("/proc/self/smaps_rollup", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    const char* at = std::strstr(text, "Pss_Anon:");
    return at != nullptr ? std::strtoll(at + std::strlen("Pss_Anon:"), nullptr, 10) : -1;
}

// The window's own work a moment after its first frame (which places stand
// for a zone) would otherwise land among the dialogs and count as theirs.
bool window_settled(QWidget* window) {
    std::vector<QPointer<QObject>> pending;
    for (QObject* child : window->findChildren<QObject*>())
        if (dynamic_cast<chronomap::AfterFirstPaint*>(child) != nullptr) pending.emplace_back(child);
    return QTest::qWaitFor(
        [&] {
            return std::all_of(pending.begin(), pending.end(),
                               [](const QPointer<QObject>& p) { return p.isNull(); });
        },
        10000);
}

// Opens the dialog, waits until it has been drawn, then cancels it.
bool open_and_cancel(QWidget* owner, const chronomap::PredefinedTable& table) {
    bool drawn = false;
    QTimer::singleShot(0, owner, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) {
            if (dialog != nullptr) QMetaObject::invokeMethod(dialog, "reject");
            return;
        }
        dialog->repaint();
        drawn = true;
        QMetaObject::invokeMethod(dialog, "reject");
    });
    const std::optional<chronomap::Location> accepted = chronomap::run_location_dialog(
        owner, chronomap::LocationDialogRequest{chronomap::Location{}, table.records(),
                                                static_cast<std::int16_t>(table.count()), true});
    return drawn && !accepted.has_value();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: chronomap-bench-dialog DIR [OPENS]\n", stderr);
        return 2;
    }
    const int opens = argc > 2 ? std::max(2, std::atoi(argv[2])) : 121;
    // The output's buffer is not the heap's: taken at the first line, it
    // would count as the first dialogs' growth.
    static char output[BUFSIZ];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    QApplication application(argc, argv);
    chronomap::platform::use_desktop_style();
    chronomap::platform::use_plain_application_font();
    chronomap::platform::register_3d_controls();
    chronomap::platform::auto_subclass_3d_dialogs();
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "dialog: cannot enter %s\n", argv[1]);
        return 1;
    }
    chronomap::MainWindow* window = chronomap::MainWindow::create();
    if (window == nullptr) return 1;
    const chronomap::platform::ScreenResolution dpi = chronomap::platform::screen_resolution();
    window->place_and_show(chronomap::app::initial_outer_rect(dpi.x, dpi.y));
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fputs("dialog: the window was never exposed\n", stderr);
        return 1;
    }
    if (!window_settled(window)) {
        std::fputs("dialog: the window's start-up work never ran\n", stderr);
        return 1;
    }
    chronomap::PredefinedTable table;
    if (!chronomap::load_predefined(table).ok()) {
        std::fputs("dialog: no predef.dat\n", stderr);
        return 1;
    }
    QCoreApplication::processEvents();
    const long long before = pss_anon_kb();
    long long after_first = -1;
    long long last = -1;
    for (int i = 1; i <= opens; ++i) {
        if (!open_and_cancel(window, table)) {
            std::fprintf(stderr, "dialog: open %d was not drawn and cancelled\n", i);
            return 1;
        }
        last = pss_anon_kb();
        if (i == 1) after_first = last;
        std::printf("open %d pss_anon_kb=%lld\n", i, last);
    }
    std::printf("table=%d before_kb=%lld first_kb=%lld further_kb=%.2f\n", table.count(), before,
                after_first - before, static_cast<double>(last - after_first) / (opens - 1));
    delete window;
    return 0;
}
