#include "platform/ctl3d.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QList>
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
    // Disabled text is dark grey on the face, still readable (3.5:1); the
    // style's light etching stays beneath it.
    const QColor disabled_text(96, 96, 96);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, disabled_text);
}

// Classes whose windows take the dialogs' palette.
QList<QByteArray> g_dialog_classes;

// Made once for all dialogs: the style keeps the images it draws controls with
// by palette, so a palette of each dialog's own would leave each one's behind.
// A window takes its class's palette as it is polished, and its controls share it.
void use_dialog_palette(QWidget* dialog) {
    const QByteArray name(dialog->metaObject()->className());
    if (!g_dialog_classes.contains(name)) {
        g_dialog_classes.append(name);
        QPalette palette = QApplication::palette();
        set_frame_colours(palette);
        // Whole, with nothing left to resolve: resolving would give each
        // window a copy of its own.
        palette.setResolveMask(0);
        QApplication::setPalette(palette, name.constData());
    }
}

void end_dialog_palettes() {
    for (const QByteArray& name : std::as_const(g_dialog_classes))
        QApplication::setPalette(QApplication::palette(), name.constData());
    g_dialog_classes.clear();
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
    if (--g_registrations > 0) return;
    g_auto_dialogs = false;
    end_dialog_palettes();
}

bool dialogs_3d() { return g_auto_dialogs; }

void apply_3d_look(QWidget* dialog) {
    QStyle* style = classic_style();
    if (dialog == nullptr || style == nullptr) return;
    use_dialog_palette(dialog);
    // A style does not pass to children, so each control present gets it.
    set_style(dialog, style);
    for (QWidget* child : dialog->findChildren<QWidget*>()) set_style(child, style);
    // Polished now, the dialog is grey from here on, not from its first show.
    dialog->ensurePolished();
}

}  // namespace chronomap::platform
