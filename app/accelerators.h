// The accelerator table as an application event filter.
#pragma once

#include <functional>

#include <QObject>

class QWidget;

namespace chronomap::app {

// The command of an accelerator key, or 0 when the key is none of them.
[[nodiscard]] int accelerator_command(int key, Qt::KeyboardModifiers modifiers);

// Turns the table's keys pressed in the main window into its commands. Stands
// down while a modal dialog, a menu or a popup is open and for keys sent to any
// other window (the help window among them).
class AcceleratorFilter : public QObject {
    Q_OBJECT
public:
    AcceleratorFilter(QWidget* main_window, std::function<void(int)> run_command,
                      QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* main_window_;
    std::function<void(int)> run_command_;
};

}  // namespace chronomap::app
