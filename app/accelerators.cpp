#include "app/accelerators.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "resources/menu.h"

namespace chronomap::app {

namespace {

bool matches(resources::AccelKey accel, int key, Qt::KeyboardModifiers modifiers) {
    // The keypad flag only tells which Enter key it was.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (accel) {
        case resources::AccelKey::CtrlA: return key == Qt::Key_A && held == Qt::ControlModifier;
        case resources::AccelKey::CtrlS: return key == Qt::Key_S && held == Qt::ControlModifier;
        case resources::AccelKey::Enter:
            return (key == Qt::Key_Return || key == Qt::Key_Enter) && held == Qt::NoModifier;
        case resources::AccelKey::F1: return key == Qt::Key_F1 && held == Qt::NoModifier;
        case resources::AccelKey::CtrlP: return key == Qt::Key_P && held == Qt::ControlModifier;
    }
    return false;
}

}  // namespace

int accelerator_command(int key, Qt::KeyboardModifiers modifiers) {
    for (const resources::Accelerator& accel : resources::kAccelerators)
        if (matches(accel.key, key, modifiers)) return accel.id;
    return 0;
}

AcceleratorFilter::AcceleratorFilter(QWidget* main_window, std::function<void(int)> run_command,
                                     QObject* parent)
    : QObject(parent), main_window_(main_window), run_command_(std::move(run_command)) {}

bool AcceleratorFilter::eventFilter(QObject* watched, QEvent* event) {
    // Only the key press, and only at the first widget that gets it: the same
    // press also reaches the window handle, as a shortcut override, and each
    // parent in turn while nobody takes it.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const int id = accelerator_command(key->key(), key->modifiers());
    if (id == 0) return false;

    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (qobject_cast<QMenuBar*>(widget) != nullptr || qobject_cast<QMenu*>(widget) != nullptr)
        return false;
    if (widget->window() != main_window_) return false;

    run_command_(id);
    return true;
}

}  // namespace chronomap::app
