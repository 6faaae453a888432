// The menu and accelerator commands of the main window.
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include <QApplication>
#include <QLineEdit>

#include "platform/help.h"
#include "platform/message_box.h"
#include "resources/menu.h"
#include "ui/main/list_model.h"
#include "ui/main/list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/window_state.h"
#include "ui/main/zone_follow.h"

namespace chronomap {

namespace rs = resources;

void MainWindow::run_command(int id) {
    // Keys typed right behind a dialog's OK are dispatched before its exec()
    // returns, while the command that opened it has yet to apply the result:
    // they wait for it, so Ctrl+S after OK saves the place just added.
    std::deque<int>& queued = state_->queued_commands;
    queued.push_back(id);
    if (queued.size() > 1) return;
    while (!queued.empty()) {
        run_one_command(queued.front());
        queued.pop_front();
    }
}

void MainWindow::run_one_command(int id) {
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
    case rs::IDM_PLAN:
        plan_call();
        break;
    case rs::IDM_COPY_PLAN:
        copy_plan();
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

std::optional<Location> run_location(const MainWindow::Dialogs& dialogs, QWidget* owner,
                                     const Location& record, const PredefinedTable& predefined,
                                     bool adding = false,
                                     std::function<bool(QWidget*, const Location&)> confirm = {}) {
    // A dialog that cannot be opened counts as cancelled.
    if (!dialogs.location) return std::nullopt;
    return dialogs.location(owner,
                            LocationDialogRequest{record, predefined.records(),
                                                  static_cast<std::int16_t>(predefined.count()), adding,
                                                  std::move(confirm)});
}

bool same_name(const Location& a, const Location& b) {
    const std::size_t n = name_length(a);
    return n == name_length(b) && std::memcmp(a.name, b.name, n) == 0;
}

}  // namespace

void MainWindow::add_location() {
    State& s = *state_;
    const std::optional<Location> added =
        run_location(s.dialogs, this, make_blank(), s.predefined, true);
    if (!added) return;
    const int at = s.model->add(*added);
    if (at < 0) {
        platform::message_box(this, QStringLiteral("Insufficient memory for new location"),
                              QStringLiteral("Add"), platform::MB_ICONINFORMATION);
        return;
    }
    select(at);
    s.dirty = true;
}

void MainWindow::change_selected_location() {
    State& s = *state_;
    const int selected = s.list_view->selected_row();
    const Location* record = s.model->list().at(selected);
    if (record == nullptr) return;
    const Location shown = *record;
    const std::optional<Location> changed = run_location(s.dialogs, this, shown, s.predefined);
    if (!changed) return;
    s.model->replace(selected, *changed);
    // Of names equal under the list order, the first is selected.
    if (!same_name(shown, *changed)) select(s.model->list().find(*changed));
    s.dirty = true;
}

void MainWindow::delete_selected_location() {
    State& s = *state_;
    const int selected = s.list_view->selected_row();
    if (selected < 0) return;
    if (platform::message_box(this, QStringLiteral("Delete this location?"),
                              QStringLiteral("Confirm"),
                              platform::MB_ICONQUESTION | platform::MB_OKCANCEL) != platform::IDOK)
        return;
    if (!s.model->remove(selected)) return;
    // The row that took its place, or the one before when it was the last.
    const int left = s.model->list().count();
    select(selected < left ? selected : left - 1);
    s.dirty = true;
}

void MainWindow::local_time_zone() {
    State& s = *state_;
    ZoneFollower* follower = s.follower;
    const std::optional<Location> local =
        run_location(s.dialogs, this, *s.model->local(), s.predefined, false,
                     [follower](QWidget* dialog, const Location& record) {
                         return follower->confirm_hand_set(record, dialog);
                     });
    if (!local) return;
    s.model->set_local(*local);
    refresh_zone_status_line();
    s.dirty = true;
}

void MainWindow::display_options() {
    State& s = *state_;
    if (!s.dialogs.display_options) return;
    const std::optional<Settings> settings = s.dialogs.display_options(this, s.model->settings());
    if (!settings) return;
    s.model->set_settings(*settings);
    apply_on_top();
    refresh_local_clock_line();
    if (showing_plan()) refresh_plan_caption();
    s.dirty = true;
}

void MainWindow::save() {
    if (!state_->file_read_whole && ask_to_replace_file() != platform::IDYES) return;
    const SaveResult saved = save_file();
    if (saved.ok()) return;
    // The flag stays set, so closing tries again.
    platform::message_box(this, save_failure_text(saved), QStringLiteral("Save"),
                          platform::MB_ICONSTOP);
}

}  // namespace chronomap
