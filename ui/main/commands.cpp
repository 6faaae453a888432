// The menu and accelerator commands of the main window.
#include <cstring>

#include <QApplication>
#include <QLineEdit>

#include "platform/help.h"
#include "platform/message_box.h"
#include "resources/menu.h"
#include "ui/main/list_model.h"
#include "ui/main/list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/window_state.h"
#include "zone/alloc.h"

namespace chronomap {

namespace rs = resources;

void MainWindow::run_command(int id) {
    switch (id) {
    case rs::IDM_ABOUT:
        if (state_->dialogs.about) state_->dialogs.about(this);
        break;
    case rs::IDM_EXIT:
        close();
        return;
    case rs::IDM_ADD:
        add_location();
        focus_box();
        break;
    case rs::IDM_CHANGE:
        change_selected_location();
        focus_box();
        break;
    case rs::IDM_DELETE:
        delete_selected_location();
        focus_box();
        break;
    case rs::IDM_LOCAL_ZONE:
        local_time_zone();
        break;
    case rs::IDM_DISPLAY_OPTIONS:
        display_options();
        break;
    case rs::IDM_SAVE:
        save();
        break;
    case rs::IDM_HELP:
        platform::open_help(this);
        return;  // the help window keeps the keyboard
    default:
        return;
    }
    take_back_keyboard();
}

void MainWindow::take_back_keyboard() {
    // A closed dialog or message box hands the keyboard back to its owner; on
    // a display without a window manager nobody else would.
    if (isVisible() && !isActiveWindow() && QApplication::activeModalWidget() == nullptr)
        activateWindow();
}

namespace {

int run_location(const MainWindow::Dialogs& dialogs, QWidget* owner, Location* record,
                 const PredefinedTable& predefined, bool adding = false) {
    // A dialog that cannot be opened counts as cancelled.
    if (!dialogs.location) return 1;
    return dialogs.location(owner, LocationDialogRequest{record, predefined.records,
                                                         predefined.count, adding});
}

bool same_name(const Location& record, const char (&name)[kNameSize]) {
    const std::size_t n = name_length(record);
    return n == ::strnlen(name, kNameSize) && std::memcmp(record.name, name, n) == 0;
}

}  // namespace

void MainWindow::add_location() {
    State& s = *state_;
    Location working = make_blank();
    if (run_location(s.dialogs, this, &working, s.predefined, true) != 0) return;
    Location* record = allocate_record();
    if (record == nullptr) {
        platform::message_box(this, QStringLiteral("Insufficient memory for new location"),
                              QStringLiteral("Add"), platform::MB_ICONINFORMATION);
        return;
    }
    *record = working;
    s.syncing_selection = true;
    const int at = s.model->add(record);
    s.syncing_selection = false;
    select(at);
    repaint_list();
    s.dirty = 1;
}

void MainWindow::change_selected_location() {
    State& s = *state_;
    const int selected = s.list.selection();
    if (selected < 0) return;
    Location* record = s.list.record(selected);
    char old_name[kNameSize];
    std::memcpy(old_name, record->name, kNameSize);
    if (run_location(s.dialogs, this, record, s.predefined) != 0) return;
    if (!same_name(*record, old_name)) {
        // The list's own record moves to its new place: nothing to allocate,
        // so the accepted values cannot be lost half-way.
        s.syncing_selection = true;
        s.model->resort(selected);
        s.syncing_selection = false;
        select(s.list.find(*record));
        repaint_list();
    } else {
        s.list_view->update(s.model->index(selected));
    }
    s.dirty = 1;
}

void MainWindow::delete_selected_location() {
    State& s = *state_;
    const int selected = s.list.selection();
    if (selected < 0) return;
    if (platform::message_box(this, QStringLiteral("Delete this location?"),
                              QStringLiteral("Confirm"),
                              platform::MB_ICONQUESTION | platform::MB_OKCANCEL) != platform::IDOK)
        return;
    s.syncing_selection = true;
    const int left = s.model->remove(selected);
    s.syncing_selection = false;
    if (left > 0) select(selected + 1 > left ? selected - 1 : selected);
    else select(-1);
    s.dirty = 1;
    repaint_list();
}

void MainWindow::local_time_zone() {
    State& s = *state_;
    if (run_location(s.dialogs, this, s.local, s.predefined) != 0) return;
    repaint_list();
    refresh_zone_status_line();
    s.dirty = 1;
}

void MainWindow::display_options() {
    State& s = *state_;
    if (!s.dialogs.display_options || s.dialogs.display_options(this, s.settings) != 0) return;
    apply_on_top();
    repaint_list();
    refresh_local_clock_line();
    s.dirty = 1;
}

void MainWindow::save() {
    State& s = *state_;
    if (save_locations(s.list, s.settings, s.local) == 0) {
        s.dirty = 0;
        return;
    }
    // The flag stays set, so closing tries again.
    platform::message_box(this, QStringLiteral("The locations could not be saved to chronomp.dat"),
                          QStringLiteral("Save"), platform::MB_ICONSTOP);
}

}  // namespace chronomap
