// What the main window owns, shared by its creation code and its commands.
#pragma once

#include <functional>

#include <QFont>
#include <QRect>
#include <QWidget>

#include "platform/screen.h"
#include "store/files.h"
#include "ui/main/layout.h"
#include "list/location_list.h"
#include "ui/main/main_window.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace chronomap {

class LocationListModel;
class LocationListView;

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

struct MainWindow::State {
    platform::ScreenResolution dpi{96, 96};
    layout::Metrics metrics{};

    ClientArea* client = nullptr;
    LocationListView* list_view = nullptr;
    QLineEdit* box = nullptr;
    QLabel* clock_line = nullptr;
    QLabel* status_line = nullptr;
    LocationListModel* model = nullptr;
    QTimer* timer = nullptr;

    QFont name_font;
    QFont line_font;
    QFont time_font;

    LocationList list;
    Location* local = nullptr;  // owned
    PredefinedTable predefined;
    Settings settings;
    std::int16_t dirty = 0;

    bool syncing_selection = false;  // the window itself moves the view's selection
    bool placed = false;
    QRect outer;
    QSize fitted_frame;  // the frame's extra width and height when the window was last fitted

    Dialogs dialogs;
};

}  // namespace chronomap
