#include "platform/message_box.h"

#include <memory>
#include <vector>

#include <QMessageBox>
#include <QPushButton>

#include "platform/ctl3d.h"
#include "platform/message_box_testing.h"

namespace chronomap::platform {

namespace {

MessageBoxPresenter g_presenter;

constexpr unsigned kIconMask = 0xF0;
constexpr unsigned kButtonMask = 0x0F;
constexpr unsigned kDefaultButtonMask = 0xF00;

QMessageBox::Icon icon_of(unsigned style) {
    switch (style & kIconMask) {
        case MB_ICONSTOP: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONEXCLAMATION: return QMessageBox::Warning;
        case MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// The buttons in the desktop's order, first to last.
std::vector<QMessageBox::StandardButton> buttons_of(unsigned style) {
    switch (style & kButtonMask) {
        case MB_OKCANCEL: return {QMessageBox::Ok, QMessageBox::Cancel};
        case MB_YESNOCANCEL: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case MB_YESNO: return {QMessageBox::Yes, QMessageBox::No};
        default: return {QMessageBox::Ok};
    }
}

int show_real_box(QWidget* owner, const QString& text, const QString& caption, unsigned style) {
    const std::unique_ptr<QMessageBox> box = make_message_box(owner, text, caption, style);
    box->exec();
    // A closed box hands the keyboard back to its owner's window; on a display
    // without a window manager nobody else would.
    if (owner != nullptr) {
        QWidget* window = owner->window();
        if (window->isVisible() && !window->isActiveWindow()) window->activateWindow();
    }
    // Escape and the close box count as the escape button: Cancel when there is one.
    QAbstractButton* clicked = box->clickedButton();
    if (clicked == box->button(QMessageBox::Cancel)) return IDCANCEL;
    if (clicked == box->button(QMessageBox::Yes)) return IDYES;
    if (clicked == box->button(QMessageBox::No)) return IDNO;
    return IDOK;
}

}  // namespace

std::unique_ptr<QMessageBox> make_message_box(QWidget* owner, const QString& text,
                                              const QString& caption, unsigned style) {
    const std::vector<QMessageBox::StandardButton> order = buttons_of(style);
    QMessageBox::StandardButtons buttons;
    for (QMessageBox::StandardButton b : order) buttons |= b;
    auto box = std::make_unique<QMessageBox>(icon_of(style), caption, text, buttons, owner);
    box->setTextFormat(Qt::PlainText);
    const std::size_t default_index = (style & kDefaultButtonMask) >> 8;
    box->setDefaultButton(order[default_index < order.size() ? default_index : 0]);
    box->setEscapeButton(order.size() == 1 ? QMessageBox::Ok : order.back());
    // Window-modal to its owner, so a help window elsewhere stays usable.
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialogs_3d()) apply_3d_look(box.get());
    return box;
}

int message_box(QWidget* owner, const QString& text, const QString& caption, unsigned style) {
    if (g_presenter) return g_presenter(owner, text, caption, style);
    return show_real_box(owner, text, caption, style);
}

void set_message_box_presenter(MessageBoxPresenter presenter) { g_presenter = std::move(presenter); }

MessageBoxPresenter message_box_presenter() { return g_presenter; }

}  // namespace chronomap::platform
