// Planning a call: every row and both lines at a moment the user picks.
#include "ui/main/plan.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWheelEvent>

#include "text/cp1252.h"
#include "ui/main/list_model.h"
#include "ui/main/list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/window_state.h"
#include "ui/main/zone_follow.h"
#include "zone/clock.h"
#include "zone/moment.h"
#include "zone/wall_time.h"

namespace chronomap {

namespace {

constexpr int kIdleMilliseconds = 5 * 60 * 1000;

std::string utf8_name(const Location& place) {
    return cp1252_to_utf8(std::string_view(place.name, name_length(place)));
}

}  // namespace

bool MainWindow::showing_plan() const { return state_->plan.has_value(); }

void MainWindow::plan_call() {
    State& s = *state_;
    // The plan command again returns to now.
    if (s.plan) {
        end_plan();
        return;
    }
    if (!s.dialogs.plan) return;
    const LocationListModel& m = *s.model;
    PlanRequest request;
    request.places.push_back("Local time zone");
    for (int i = 0; i < m.list().count(); ++i) request.places.push_back(utf8_name(*m.list().at(i)));
    request.place = s.list_view->selected_row() + 1;
    const std::optional<PlanChoice> choice = s.dialogs.plan(this, request);
    if (!choice || choice->place < 0 || choice->place >= static_cast<int>(request.places.size()))
        return;

    const Location& local = *m.local();
    const Location& place = choice->place == 0 ? local : *m.list().at(choice->place - 1);
    const ShownAt shown = m.shown_by(place);
    const WallSeconds wall = day_start(choice->day, shown(wall_seconds(read_clock()))) +
                             choice->time.hour * 3600 + choice->time.minute * 60;
    const PlannedMoment moment = reading_showing(wall, shown);
    s.plan = ShownPlan{clock_reading_at(moment.reading * 1000),
                       PlanAsked{wall, choice->place == 0 ? "the local zone" : utf8_name(place),
                                 moment.fit, shown(moment.reading)}};
    if (s.plan_idle == nullptr) {
        s.plan_idle = new QTimer(this);
        s.plan_idle->setObjectName(QStringLiteral("plan_idle"));
        s.plan_idle->setSingleShot(true);
        s.plan_idle->setInterval(kIdleMilliseconds);
        connect(s.plan_idle, &QTimer::timeout, this, [this] {
            // The five minutes do not run while a dialog is open.
            if (QApplication::activeModalWidget() != nullptr) {
                state_->plan_idle->start();
                return;
            }
            end_plan();
        });
        s.plan_watch = std::make_unique<PlanInputFilter>(
            [this](QObject* watched, QEvent* event) { return plan_input(watched, event); }, nullptr);
    }
    qApp->installEventFilter(s.plan_watch.get());
    s.plan_idle->start();
    show_plan();
}

void MainWindow::show_plan() {
    State& s = *state_;
    s.model->show_plan(s.plan->reading);
    refresh_plan_caption();
    refresh_local_clock_line();
    refresh_zone_status_line();
}

// The caption gives the plan's local time in the clock form now chosen.
void MainWindow::refresh_plan_caption() {
    const State& s = *state_;
    const LocationListModel& m = *s.model;
    const WallSeconds local_wall = place_time(*m.local(), *m.local(), s.plan->reading).place;
    setWindowTitle(QString::fromStdString(
        plan_caption(local_wall, m.settings().use_24_hour != 0, s.plan->asked)));
}

void MainWindow::step_plan(int minutes) {
    State& s = *state_;
    s.plan->reading = clock_reading_at((wall_seconds(s.plan->reading) + minutes * 60LL) * 1000);
    // A stepped moment is no longer the time asked for.
    s.plan->asked.fit = WallTimeFit::exact;
    show_plan();
}

void MainWindow::end_plan() {
    State& s = *state_;
    if (!s.plan) return;
    s.plan.reset();
    s.plan_idle->stop();
    qApp->removeEventFilter(s.plan_watch.get());
    setWindowTitle(QStringLiteral("Chronomap"));
    minute_refresh(read_clock());
    if (s.follower != nullptr) s.follower->resume();
}

void MainWindow::copy_plan() {
    const LocationListModel& m = *state_->model;
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(plan_clipboard_text(m.list(), *m.local(), m.shown_at())));
}

bool MainWindow::plan_input(QObject* watched, QEvent* event) {
    State& s = *state_;
    if (!s.plan) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::Wheel)
        return false;
    // Any input keeps the plan; then only what reaches this window is its.
    s.plan_idle->start();
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this ||
        QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr)
        return false;

    if (type == QEvent::Wheel) {
        if (watched != s.clock_line) return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta == 0) return false;
        const int notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
        step_plan(15 * notches);
        return true;
    }
    if (type != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = held == Qt::ControlModifier;
    const bool ctrl_shift = held == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (key->key()) {
    case Qt::Key_Escape:
        if (held != Qt::NoModifier) return false;
        end_plan();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!ctrl && !ctrl_shift) return false;
        step_plan((ctrl_shift ? 60 : 15) * (key->key() == Qt::Key_Left ? -1 : 1));
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!ctrl) return false;
        step_plan(24 * 60 * (key->key() == Qt::Key_PageUp ? -1 : 1));
        return true;
    case Qt::Key_C:
        // The box's own selection is copied as always.
        if (!ctrl || (watched == s.box && s.box->hasSelectedText())) return false;
        copy_plan();
        return true;
    default:
        return false;
    }
}

}  // namespace chronomap
