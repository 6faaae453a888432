#include "platform/help.h"

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/screen.h"
#include "resources/assets.h"

namespace chronomap::platform {

namespace {

QPointer<QWidget> g_help;
QTextBrowser* g_browser = nullptr;

// Beside the owner's window when the screen has room, so the help does not hide it.
void place_beside(QWidget* help, QWidget* owner) {
    if (owner == nullptr) return;
    const QRect frame = owner->window()->frameGeometry();
    const QScreen* screen = owner->window()->screen();
    if (screen == nullptr) return;
    const QPoint at(frame.right() + 1 + inches(0.1, screen_resolution().x), frame.top());
    if (screen->availableGeometry().contains(QRect(at, help->frameGeometry().size()))) help->move(at);
}

QWidget* make_help_window() {
    // Belongs to no window, so a window-modal dialog leaves it usable.
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("help"));
    window->setWindowTitle(QStringLiteral("Chronomap Help"));
    window->setWindowIcon(QIcon(QString::fromLatin1(resources::kIconPath)));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    g_browser = new QTextBrowser(window);
    g_browser->setObjectName(QStringLiteral("help_text"));
    g_browser->setOpenExternalLinks(false);
    layout->addWidget(g_browser);
    const ScreenResolution dpi = screen_resolution();
    window->resize(inches(5.0, dpi.x), inches(5.5, dpi.y));
    return window;
}

}  // namespace

void open_help(QWidget* owner) {
    if (g_help.isNull()) {
        g_help = make_help_window();
        place_beside(g_help, owner);
    }
    QUrl contents(QString::fromLatin1(resources::kHelpDocument));
    contents.setFragment(QString::fromLatin1(resources::kHelpContents));
    g_browser->setSource(contents);
    g_browser->scrollToAnchor(QString::fromLatin1(resources::kHelpContents));
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
}

void quit_help() {
    if (g_help.isNull()) return;
    QWidget* window = g_help.data();
    g_help = nullptr;
    g_browser = nullptr;
    window->close();
    delete window;
}

bool help_is_open() { return !g_help.isNull() && g_help->isVisible(); }

QWidget* help_window() { return help_is_open() ? g_help.data() : nullptr; }

}  // namespace chronomap::platform
