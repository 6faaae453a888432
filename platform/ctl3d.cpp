#include "platform/ctl3d.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace chronomap::platform {

namespace {

int g_registrations = 0;
bool g_auto_dialogs = false;
// Widgets keep pointers to their style, so it lives as long as the application.
QPointer<QStyle> g_style;

QStyle* classic_style() {
    if (g_style.isNull() && QApplication::instance() != nullptr) {
        g_style = QStyleFactory::create(QStringLiteral("Windows"));
        if (!g_style.isNull()) g_style->setParent(QApplication::instance());
    }
    return g_style.data();
}

// The grey of the frames, with the light and dark edges that make them look chiselled.
void set_frame_colours(QPalette& palette) {
    const QColor grey(192, 192, 192);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) palette.setColor(role, grey);
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::Midlight, QColor(223, 223, 223));
    palette.setColor(QPalette::Mid, QColor(160, 160, 160));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    palette.setColor(QPalette::ButtonText, QColor(0, 0, 0));
}

void set_style(QWidget* widget, QStyle* style) {
    if (widget->style() != style) widget->setStyle(style);
}

}  // namespace

void register_3d_controls() { ++g_registrations; }

void auto_subclass_3d_dialogs() {
    if (g_registrations > 0) g_auto_dialogs = true;
}

void subclass_3d_control(QWidget* control) {
    QStyle* style = classic_style();
    if (control == nullptr || style == nullptr) return;
    set_style(control, style);
    // Only the frame: the control's own field and text colours stay the desktop's.
    QPalette palette = control->palette();
    set_frame_colours(palette);
    control->setPalette(palette);
}

void unregister_3d_controls() {
    if (g_registrations == 0) return;
    if (--g_registrations == 0) g_auto_dialogs = false;
}

bool dialogs_3d() { return g_auto_dialogs; }

void apply_3d_look(QWidget* dialog) {
    QStyle* style = classic_style();
    if (dialog == nullptr || style == nullptr) return;
    QPalette palette = dialog->palette();
    set_frame_colours(palette);
    dialog->setPalette(palette);
    // A style does not pass to children, so each control present gets it.
    set_style(dialog, style);
    for (QWidget* child : dialog->findChildren<QWidget*>()) set_style(child, style);
}

}  // namespace chronomap::platform
