#include "ui/main/main_window.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>

#include "platform/accessible_menu.h"
#include "platform/ctl3d.h"
#include "platform/fonts.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "resources/menu.h"
#include "store/ending_save.h"
#include "tzdb/computer_zone.h"
#include "ui/main/key_filters.h"
#include "ui/main/list_model.h"
#include "ui/main/list_view.h"
#include "ui/main/minute_timer.h"
#include "ui/main/row_delegate.h"
#include "ui/main/type_ahead_box.h"
#include "ui/main/window_state.h"
#include "ui/main/zone_follow.h"
#include "zone/clock.h"
#include "zone/clock_text.h"

namespace chronomap {

namespace {

const QColor kGrey(192, 192, 192);

QRect at_least_empty(const QRect& r) {
    // A client area too small for the fixed parts gives negative sizes.
    return QRect(r.x(), r.y(), std::max(0, r.width()), std::max(0, r.height()));
}

QLabel* make_static_line(QWidget* parent, Qt::Alignment alignment, const QString& description) {
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("static"));
    // No accessible name of its own: a screen reader reads the shown text.
    line->setAccessibleDescription(description);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(alignment | Qt::AlignTop);
    line->setWordWrap(false);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, kGrey);
    palette.setColor(QPalette::WindowText, Qt::black);
    line->setPalette(palette);
    return line;
}

// The line font, narrowed as far as needed for text to fit width: the
// default face is wider than the desktop's, and "+Daylight Savings" would
// otherwise be cut off at the end of the zone status line. Every stretch
// tried loads a face of its own, so the search starts just above where the
// text's width, which shrinks with the stretch, says it will fit.
QFont fitted(const QFont& font, const QString& text, int width) {
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    if (natural <= width) return font;
    constexpr int kNarrowest = 70;
    QFont narrowed = font;
    const int likely = static_cast<int>(100LL * std::max(width, 0) / natural);
    for (int stretch = std::clamp(likely + 2, kNarrowest, 99); stretch >= kNarrowest; --stretch) {
        narrowed.setStretch(stretch);
        if (QFontMetrics(narrowed).horizontalAdvance(text) <= width) return narrowed;
    }
    return narrowed;
}

}  // namespace

MainWindow::MainWindow() : state_(std::make_unique<State>()) {
    setWindowTitle(QStringLiteral("Chronomap"));
    // A caption, a system menu and a minimize box; the size is fixed when placed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // The menu bar lies inside the window's outer edges, also on desktops
    // that would move it to a bar of their own.
    menuBar()->setNativeMenuBar(false);
    platform::install_accessible_menus();
    for (const resources::Menu& menu : resources::kMainMenu) {
        QMenu* popup = menuBar()->addMenu(QString::fromLatin1(menu.title));
        for (int i = 0; i < menu.count; ++i) {
            const resources::MenuItem& item = menu.items[i];
            if (item.text == nullptr) {
                popup->addSeparator();
                continue;
            }
            // The text after the tab is the shortcut column; the keys themselves
            // are the accelerator table's.
            QAction* action = popup->addAction(QString::fromLatin1(item.text));
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { run_command(id); });
        }
    }
}

MainWindow* MainWindow::create() {
    std::unique_ptr<MainWindow> window(new MainWindow);
    if (!window->build()) return nullptr;
    return window.release();
}

bool MainWindow::build() {
    State& s = *state_;

    s.dpi = platform::measure_screen_resolution();
    s.metrics = layout::metrics(s.dpi.x, s.dpi.y);

    s.client = std::make_unique<ClientArea>(this, [this] { lay_out(); });
    QPalette background = s.client->palette();
    background.setColor(QPalette::Window, kGrey);
    s.client->setPalette(background);
    s.client->setAutoFillBackground(true);
    setCentralWidget(s.client.get());

    // The list and the box stay hidden until the first paint.
    s.list_view = new LocationListView(s.client.get());
    s.list_view->setObjectName(QStringLiteral("listbox"));
    s.list_view->hide();
    s.model = std::make_unique<LocationListModel>();
    s.list_view->setModel(s.model.get());
    s.name_font = platform::font_for_cell_height(s.metrics.name_font_height, 600, false,
                                                 "MS Sans Serif");
    s.line_font = platform::font_for_cell_height(s.metrics.line_font_height, 400, false,
                                                 "MS Sans Serif");
    s.time_font = platform::font_for_cell_height(s.metrics.time_font_height, 500, true, nullptr);
    // Rows are drawn with the fonts made here, before anything measures them.
    s.list_view->setItemDelegate(new RowDelegate(s.name_font, s.time_font, s.metrics.row_height,
                                                 s.metrics.name_column, s.list_view));
    s.box = make_type_ahead_box(s.client.get());
    s.box->hide();
    s.clock_line = make_static_line(s.client.get(), Qt::AlignRight, QStringLiteral("Local time"));
    s.status_line = make_static_line(s.client.get(), Qt::AlignLeft, QStringLiteral("Local time zone"));
    s.list_view->setAccessibleName(QStringLiteral("Places"));
    s.box->setAccessibleName(QStringLiteral("Find a place"));
    connect(s.list_view, &LocationListView::delete_pressed, this,
            [this] { run_command(resources::IDM_DELETE); });

    platform::subclass_3d_control(s.list_view);
    platform::subclass_3d_control(s.box);

    // The focus moves after the key has gone where it was sent.
    s.box->installEventFilter(new TypeAheadKeyFilter(
        [this] { QMetaObject::invokeMethod(this, [this] { focus_list(); }, Qt::QueuedConnection); },
        s.box));
    s.list_view->installEventFilter(new ListKeyFilter(
        [this] { return state_->list_view->selected_row(); },
        [this] { QMetaObject::invokeMethod(this, [this] { focus_box(); }, Qt::QueuedConnection); },
        s.list_view));

    connect(s.box, &QLineEdit::textChanged, this, [this] { type_ahead(); });
    connect(s.list_view, &QAbstractItemView::doubleClicked, this, [this] {
        change_selected_location();
        focus_box();
        take_back_keyboard();
    });

    // A save cut short at the last run is finished before the file is read.
    const InterruptedSave interrupted = recover_interrupted_save();
    LoadResult loaded;
    bool made_local = false;  // the file held no Local record
    s.model->reset([&](LocationList& list, Settings& settings, RecordPtr& local) {
        loaded = load_locations(list, settings, local, [&made_local] {
            made_local = true;
            return tzdb::default_local_record();
        });
    });
    if (!loaded.ok()) {
        platform::message_box(this, QStringLiteral("Insufficient memory to load all locations"),
                              QStringLiteral("Load Error"), platform::MB_ICONINFORMATION);
        return false;
    }
    if (loaded.status == LoadStatus::not_read_whole) {
        // The window still opens with what was read; saving it now would
        // replace the rest with nothing.
        s.file_read_whole = false;
        s.load_error = QStringLiteral("%1 could not be read whole: %2. It will not be replaced "
                                      "unless you say so.")
                           .arg(QLatin1String(kLocationsFile),
                                QString::fromLocal8Bit(loaded.reason()));
    }
    if (interrupted.file_damaged()) {
        // Neither list may be what was read: nothing replaces it unasked.
        s.file_read_whole = false;
        s.load_error = QStringLiteral("A save of %1 was cut short, and its old places could not "
                                      "be put back (%2): it may now be damaged. They are kept "
                                      "in %3.")
                           .arg(QLatin1String(kLocationsFile),
                                QString::fromLocal8Bit(std::strerror(interrupted.error)),
                                QFile::decodeName(interrupted.old_file_kept.c_str()));
    }
    if (!load_predefined(s.predefined).ok()) {
        platform::message_box(this,
                              QStringLiteral("Insufficient memory to load all predefined locations"),
                              QStringLiteral("Load Error"), platform::MB_ICONINFORMATION);
        return false;
    }

    setWindowFlag(Qt::WindowStaysOnTopHint, s.model->settings().keep_on_top != 0);
    select(0);

    s.box->setFont(s.name_font);
    s.clock_line->setFont(s.line_font);
    s.status_line->setFont(s.line_font);

    ZoneFollower::Hooks hooks;
    hooks.record = [&s] { return *s.model->local(); };
    hooks.set_record = [this](const Location& record, bool changed) {
        State& st = *state_;
        st.model->set_local(record);
        if (changed) st.dirty = true;
        minute_refresh(read_clock());
    };
    hooks.refresh = [this] { minute_refresh(read_clock()); };
    hooks.owner = this;
    hooks.waits = [this] { return showing_plan(); };
    s.follower = new ZoneFollower(std::move(hooks), this);
    s.follower->start(made_local);

    s.timer = new MinuteTimer([this](const ClockReading& now) { minute_refresh(now); }, this);
    const ClockReading now = read_clock();
    minute_refresh(now);
    s.timer->start(now);
    return true;
}

// The state goes in its members' order: the children that show the places,
// then the model with the records.
MainWindow::~MainWindow() { platform::quit_help(); }

void MainWindow::set_dialogs(Dialogs dialogs) { state_->dialogs = std::move(dialogs); }
bool MainWindow::dirty() const { return state_->dirty; }
bool MainWindow::file_was_read_whole() const { return state_->file_read_whole; }
const LocationList& MainWindow::locations() const { return state_->model->list(); }
const Location& MainWindow::local_record() const { return *state_->model->local(); }
const Settings& MainWindow::settings() const { return state_->model->settings(); }

void MainWindow::lay_out() {
    State& s = *state_;
    if (s.status_line == nullptr) return;  // still being built
    const layout::ChildRects r =
        layout::child_rects(s.dpi.x, s.dpi.y, s.client->width(), s.client->height());
    s.clock_line->setGeometry(at_least_empty(r.clock_line));
    s.box->setGeometry(at_least_empty(r.type_ahead));
    s.list_view->setGeometry(at_least_empty(r.list));
    s.status_line->setGeometry(at_least_empty(r.status_line));
    // The selection stays in view in the list's new height.
    const int selected = s.list_view->selected_row();
    if (selected >= 0) s.list_view->scrollTo(s.model->index(selected));
}

void MainWindow::select(int index) { state_->list_view->select_row(index); }

void MainWindow::focus_list() { state_->list_view->setFocus(Qt::OtherFocusReason); }
void MainWindow::focus_box() { state_->box->setFocus(Qt::OtherFocusReason); }

void MainWindow::type_ahead() {
    const TypeAheadText text = read_type_ahead(*state_->box);
    const int found =
        type_ahead_search(state_->model->list(), state_->list_view->selected_row(), text.bytes);
    if (found >= 0) select(found);
}

void MainWindow::minute_refresh(const ClockReading& now) {
    // A plan keeps its moment; its end brings the clocks back to now.
    if (state_->plan) return;
    // One reading for the rows and both lines, so they show one minute and
    // daylight saving starts on all of them at once.
    state_->model->show_time(now);
    refresh_local_clock_line();
    refresh_zone_status_line();
}

void MainWindow::refresh_local_clock_line() {
    State& s = *state_;
    const LocationListModel& m = *s.model;
    char text[kLineTextSize];
    local_clock_text(*m.local(), m.settings().use_24_hour, m.shown_at(), text, sizeof text);
    // A planned moment is marked, in words and in the shade of a plan.
    const std::string shown = s.plan ? std::string("Plan ") + text : std::string(text);
    QPalette palette = s.clock_line->palette();
    palette.setColor(QPalette::Window, s.plan ? QColor(246, 226, 179) : kGrey);
    s.clock_line->setPalette(palette);
    show_line(s.clock_line, shown.c_str(), layout::clock_line_width(s.dpi.x));
}

void MainWindow::refresh_zone_status_line() {
    State& s = *state_;
    const LocationListModel& m = *s.model;
    char text[kLineTextSize];
    zone_status_text(*m.local(), m.shown_at(), text, sizeof text);
    show_line(s.status_line, text, layout::status_line_width(s.dpi.x));
    // A Local record the user kept is not replaced; the tooltip tells them
    // when it does not match the computer's clock, or why that is not followed.
    static const std::string kNone;
    const std::string& unreadable = s.follower != nullptr ? s.follower->unreadable() : kNone;
    s.status_line->setToolTip(QString::fromStdString(
        unreadable.empty() ? tzdb::local_zone_disagreement(*m.local(), m.shown_at())
                           : "This computer's zone is not followed: " + unreadable));
}

void MainWindow::show_line(QLabel* line, const char* text, int width) {
    const QString shown = platform::from_8bit(text, kLineTextSize);
    // The width is the window's for its whole life: the same text needs no
    // new fitting, which may load faces, nor drawing again.
    if (line->text() == shown) return;
    line->setFont(fitted(state_->line_font, shown, width));
    line->setText(shown);
    line->update();
}

void MainWindow::showEvent(QShowEvent* event) {
    state_->list_view->show();
    state_->box->show();
    QMainWindow::showEvent(event);
    if (!state_->load_error.isEmpty()) {
        // Once the window is up, so the box stands in front of what was read.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QString text = std::exchange(state_->load_error, QString());
                if (text.isEmpty()) return;
                platform::message_box(this, text, QStringLiteral("Load Error"),
                                      platform::MB_ICONSTOP);
            },
            Qt::QueuedConnection);
    }
    // After the load error: a question about the zone waits for its box.
    state_->follower->shown();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isMinimized())
        focus_box();
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    State& s = *state_;
    if (s.dirty) {
        const int answer = s.file_read_whole ? platform::IDYES : ask_to_replace_file();
        if (answer == platform::IDCANCEL) {
            event->ignore();
            return;
        }
        if (answer == platform::IDYES) {
            const SaveResult saved = save_file();
            // Return keeps the window and the changes.
            if (!saved.ok() &&
                platform::message_box(this,
                                      save_failure_text(saved) +
                                          QStringLiteral(".\nClose anyway and lose the changes?"),
                                      QStringLiteral("Save"),
                                      platform::MB_ICONQUESTION | platform::MB_OKCANCEL |
                                          platform::MB_DEFBUTTON2) != platform::IDOK) {
                event->ignore();
                return;
            }
        }
    }
    event->accept();
    // The help window may still be open; the program ends with this window.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

SaveResult MainWindow::save_file() {
    State& s = *state_;
    const LocationListModel& m = *s.model;
    const SaveResult saved = save_locations(m.list(), m.settings(), m.local());
    if (saved.ok()) {
        s.dirty = false;
        s.file_read_whole = true;
    }
    return saved;
}

int MainWindow::ask_to_replace_file() {
    return platform::message_box(
        this,
        QStringLiteral("Replace %1, which could not be read whole, with the places shown?")
            .arg(QLatin1String(kLocationsFile)),
        QStringLiteral("Save"),
        platform::MB_ICONQUESTION | platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON3);
}

QString MainWindow::save_failure_text(const SaveResult& result) {
    QString text = QStringLiteral("The locations could not be saved to %1")
                       .arg(QLatin1String(kLocationsFile));
    if (result.file_damaged) text += QStringLiteral(", and it may now be damaged");
    return text + QStringLiteral(": ") + QString::fromLocal8Bit(result.reason());
}

EndingSave MainWindow::save_before_ending() {
    State& s = *state_;
    if (!s.dirty) return EndingSave{};
    const LocationListModel& m = *s.model;
    EndingSave saved = save_for_ending(m.list(), m.settings(), m.local(), s.file_read_whole);
    // Changes saved only beside the file still wait for the user's yes.
    if (saved.outcome == EndingSave::Outcome::saved) s.dirty = false;
    return saved;
}

void MainWindow::place_and_show(const QRect& outer) {
    State& s = *state_;
    s.placed = true;
    s.outer = outer;
    fit_to_outer();
    show();
    fit_to_outer();
    // Showing a window also activates it on the desktop this program was
    // made for; without a window manager nothing else would.
    activateWindow();
}

namespace {
QSize frame_extra(const QWidget& window) {
    return window.frameGeometry().size() - window.geometry().size();
}
}  // namespace

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // A window manager reports its frame only after the window is mapped: a
    // new frame is fitted again, a move alone (the user's) is kept.
    if (state_->placed && frame_extra(*this) != state_->fitted_frame) fit_to_outer();
}

void MainWindow::fit_to_outer() {
    State& s = *state_;
    const QSize extra = frame_extra(*this);
    s.fitted_frame = extra;
    setFixedSize(std::max(0, s.outer.width() - extra.width()),
                 std::max(0, s.outer.height() - extra.height()));
    move(s.outer.topLeft());
}

void MainWindow::apply_on_top() {
    const bool on_top = state_->model->settings().keep_on_top != 0;
    if (on_top == windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
    const bool shown = isVisible();
    const QPoint at = pos();
    // Changing the flag hides the window: show it again where it was.
    setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    if (shown) {
        move(at);
        show();
        activateWindow();
    }
}

}  // namespace chronomap
