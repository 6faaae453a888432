#include "platform/help.h"

#include <memory>

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QShortcut>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/icon.h"
#include "platform/screen.h"
#include "resources/assets.h"

namespace chronomap::platform {

namespace {

// The help window owns its browser. It belongs to no window, so a
// window-modal dialog leaves it usable; quit_help() ends it.
class HelpWindow : public QWidget {
public:
    HelpWindow() : QWidget(nullptr, Qt::Window), browser_(new QTextBrowser(this)) {
        setObjectName(QStringLiteral("help"));
        setWindowTitle(QStringLiteral("Chronomap Help"));
        setWindowIcon(program_icon());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        browser_->setObjectName(QStringLiteral("help_text"));
        browser_->setOpenExternalLinks(false);
        layout->addWidget(browser_);
        const ScreenResolution dpi = screen_resolution();
        resize(inches(5.0, dpi.x), inches(5.5, dpi.y));
        // A viewer closes on Escape; it stays made, for the next request.
        auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(close_key, &QShortcut::activated, this, &QWidget::close);
    }

    void show_contents() {
        QUrl contents(QString::fromLatin1(resources::kHelpDocument));
        contents.setFragment(QString::fromLatin1(resources::kHelpContents));
        browser_->setSource(contents);
        browser_->scrollToAnchor(QString::fromLatin1(resources::kHelpContents));
    }

private:
    QTextBrowser* browser_;  // a child: the window deletes it
};

// Cleared by Qt should the window go some other way.
QPointer<HelpWindow> g_help;

// Beside the owner's window when the screen has room, so the help does not hide it.
void place_beside(QWidget* help, QWidget* owner) {
    if (owner == nullptr) return;
    const QRect frame = owner->window()->frameGeometry();
    const QScreen* screen = owner->window()->screen();
    if (screen == nullptr) return;
    const QPoint at(frame.right() + 1 + inches(0.1, screen_resolution().x), frame.top());
    if (screen->availableGeometry().contains(QRect(at, help->frameGeometry().size()))) help->move(at);
}

}  // namespace

void open_help(QWidget* owner) {
    if (g_help.isNull()) {
        g_help = new HelpWindow;
        place_beside(g_help, owner);
    }
    g_help->show_contents();
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
}

void quit_help() {
    const std::unique_ptr<HelpWindow> window(g_help.data());
    g_help.clear();
    if (window != nullptr) window->close();
}

bool help_is_open() { return !g_help.isNull() && g_help->isVisible(); }

QWidget* help_window() { return help_is_open() ? g_help.data() : nullptr; }

}  // namespace chronomap::platform
