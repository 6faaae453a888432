// What the main window owns, shared by its creation code and its commands.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/screen.h"
#include "store/files.h"
#include "ui/main/layout.h"
#include "ui/main/list_model.h"
#include "ui/main/main_window.h"
#include "ui/main/plan_text.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace chronomap {

class LocationListView;
class MinuteTimer;
class ZoneFollower;

// A plan on show: the moment every row and line shows, and what was asked.
struct ShownPlan {
    ClockReading reading;
    PlanAsked asked;
};

// The client area: the children sit at computed places, with no layout manager.
class ClientArea : public QWidget {
    Q_OBJECT
public:
    ClientArea(QWidget* parent, std::function<void()> on_resize)
        : QWidget(parent), on_resize_(std::move(on_resize)) {}

protected:
    void resizeEvent(QResizeEvent*) override { on_resize_(); }

private:
    std::function<void()> on_resize_;
};

// Members go in reverse order: the children that show the places first, then
// the model that holds them.
struct MainWindow::State {
    platform::ScreenResolution dpi{96, 96};
    layout::Metrics metrics{};

    QFont name_font;
    QFont line_font;
    QFont time_font;

    PredefinedTable predefined;
    bool dirty = false;
    bool file_read_whole = true;
    QString load_error;  // shown once the window is up, then cleared

    bool placed = false;
    QRect outer;
    QSize fitted_frame;  // the frame's extra width and height when the window was last fitted

    Dialogs dialogs;
    std::deque<int> queued_commands;  // the one running first

    std::unique_ptr<LocationListModel> model;
    MinuteTimer* timer = nullptr;  // a child of the window
    ZoneFollower* follower = nullptr;  // a child of the window

    // The central widget; the window's own children below it are its.
    std::unique_ptr<ClientArea> client;
    LocationListView* list_view = nullptr;
    QLineEdit* box = nullptr;
    QLabel* clock_line = nullptr;
    QLabel* status_line = nullptr;

    std::optional<ShownPlan> plan;
    QTimer* plan_idle = nullptr;  // a child of the window: five minutes without input end a plan
    // Watches the application's input while a plan is shown; it goes before
    // the rest of the state, so no event reaches a window being torn down.
    std::unique_ptr<QObject> plan_watch;
};

}  // namespace chronomap
