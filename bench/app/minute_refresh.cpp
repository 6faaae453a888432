// The minute refresh of a long list against a short one, and the timers an
// idle window keeps running.
//
//   chronomap-bench-refresh SMALL_DIR LARGE_DIR [ROUNDS [TICKS]]
//
// Opens the real main window twice, from the locations files of the two
// folders, at the same size, and fires the two minute timers by turns:
// ROUNDS rounds (the order swapped every round) of TICKS ticks each. A tick is
// timed in this thread's CPU time from the timer's signal until the list has
// been painted again; a round gives the median tick of each window. Prints
// each round's and the medians of the rounds, the rows each tick drew, and
// then every timer running while the window sits idle with the focus in its
// type-ahead box, once its caret has stopped blinking.
// Exit status 1 when a tick paints nothing, draws a row out of sight, the
// caret never rests, or a timer other than the minute tick runs.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include "app/placement.h"
#include "platform/screen.h"
#include "ui/main/main_window.h"
#include "ui/main/minute_timer.h"
#include "ui/main/type_ahead_box.h"

namespace {

using chronomap::MainWindow;

// The caret's blink is the toolkit's: it runs in the line edit's own control.
constexpr const char* kCaretOwner = "QWidgetLineControl";

long long thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Stands in front of the window's own row delegate and counts what it draws.
class RowCounter : public QAbstractItemDelegate {
public:
    RowCounter(QAbstractItemDelegate* rows, QListView* list)
        : QAbstractItemDelegate(list), rows_(rows), list_(list) {}

    int drawn = 0;
    int out_of_sight = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        ++const_cast<RowCounter*>(this)->drawn;
        if (!list_->viewport()->rect().intersects(list_->visualRect(index)))
            ++const_cast<RowCounter*>(this)->out_of_sight;
        rows_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return rows_->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate* rows_;
    QListView* list_;
};

// The single-shot timer of a window's minute tick, or of another's.
bool is_minute_tick(const QObject* object) {
    return qobject_cast<const QTimer*>(object) != nullptr &&
           qobject_cast<const chronomap::MinuteTimer*>(object->parent()) != nullptr;
}

// Counts timer events by what receives them: a minute tick, or the class of
// anything else.
class TimerEventCounter : public QObject {
public:
    std::map<std::string, int> by_receiver;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ++by_receiver[is_minute_tick(receiver) ? std::string("minute tick")
                                                   : std::string(receiver->metaObject()->className())];
        return false;
    }
};

// Timers running for the line edits' carets.
int caret_timers(MainWindow* window) {
    int timers = 0;
    for (QObject* object : window->findChildren<QObject*>())
        if (std::string(object->metaObject()->className()) == kCaretOwner)
            timers += static_cast<int>(
                QAbstractEventDispatcher::instance()->registeredTimers(object).size());
    return timers;
}

struct Window {
    explicit Window(const char* folder) : name(folder) {}
    const char* name;
    MainWindow* window = nullptr;
    QTimer* minute = nullptr;
    QListView* list = nullptr;
    RowCounter* rows = nullptr;
    PaintCounter paints;
    std::vector<double> rounds_us;  // median tick of each round
    int rows_per_tick = -1;         // -1: not yet seen; -2: it varied
};

MainWindow* open_in(const char* dir) {
    if (chdir(dir) != 0) {
        std::fprintf(stderr, "refresh: cannot enter %s\n", dir);
        return nullptr;
    }
    return MainWindow::create();
}

// The single-shot timer of the window's minute tick.
QTimer* minute_timer(MainWindow* window) {
    auto* minute = window->findChild<chronomap::MinuteTimer*>();
    return minute != nullptr ? minute->findChild<QTimer*>() : nullptr;
}

// CPU time of one tick, from the timer's signal to the end of the list's
// repaint; -1 when no paint followed.
long long tick(Window& w) {
    QCoreApplication::processEvents();
    const int before = w.paints.paints;
    const int drawn_before = w.rows->drawn;
    QElapsedTimer wall;
    wall.start();
    const long long start = thread_cpu_ns();
    // As the event loop would deliver it.
    QMetaObject::invokeMethod(w.minute, "timeout", Qt::DirectConnection);
    while (w.paints.paints == before && wall.elapsed() < 2000) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const long long spent = thread_cpu_ns() - start;
    const int drawn = w.rows->drawn - drawn_before;
    if (w.rows_per_tick == -1) w.rows_per_tick = drawn;
    else if (w.rows_per_tick != drawn) w.rows_per_tick = -2;
    return w.paints.paints == before ? -1 : spent;
}

// Every timer registered for the window's objects; false when one is not the
// minute tick.
bool report_timers(MainWindow* window) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QList<QObject*> objects = window->findChildren<QObject*>();
    objects.prepend(window);
    bool clean = true;
    for (QObject* object : objects) {
        for (const QAbstractEventDispatcher::TimerInfo& info : dispatcher->registeredTimers(object)) {
            const char* cls = object->metaObject()->className();
            const char* what = "UNEXPECTED";
            if (is_minute_tick(object) && info.timerType == Qt::PreciseTimer)
                what = "minute tick";
            else
                clean = false;
            std::printf("timer %s parent=%s interval_ms=%d: %s\n", cls,
                        object->parent() != nullptr ? object->parent()->metaObject()->className()
                                                    : "none",
                        info.interval, what);
        }
    }
    return clean;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: chronomap-bench-refresh SMALL_DIR LARGE_DIR [ROUNDS [TICKS]]\n", stderr);
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
    const int ticks = argc > 4 ? std::max(1, std::atoi(argv[4])) : 10;

    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("chronomap-bench-refresh"));

    // The second folder may be relative to where the program started.
    char small_dir[PATH_MAX];
    char large_dir[PATH_MAX];
    if (realpath(argv[1], small_dir) == nullptr || realpath(argv[2], large_dir) == nullptr) {
        std::fputs("refresh: no such folder\n", stderr);
        return 1;
    }
    Window small(small_dir);
    Window large(large_dir);
    small.window = open_in(small_dir);
    large.window = open_in(large_dir);
    if (small.window == nullptr || large.window == nullptr) return 1;

    const chronomap::platform::ScreenResolution dpi = chronomap::platform::screen_resolution();
    const QRect outer = chronomap::app::initial_outer_rect(dpi.x, dpi.y);
    small.window->place_and_show(outer);
    large.window->place_and_show(outer.translated(outer.width() + outer.x(), 0));
    for (Window* w : {&small, &large}) {
        if (!QTest::qWaitForWindowExposed(w->window)) {
            std::fputs("refresh: a window was never exposed\n", stderr);
            return 1;
        }
        w->minute = minute_timer(w->window);
        w->list = w->window->findChild<QListView*>(QStringLiteral("listbox"));
        if (w->minute == nullptr || w->list == nullptr) {
            std::fputs("refresh: no minute timer or no list in the window\n", stderr);
            return 1;
        }
        w->rows = new RowCounter(w->list->itemDelegate(), w->list);
        w->list->setItemDelegate(w->rows);
        w->list->viewport()->installEventFilter(&w->paints);
    }
    if (small.list->size() != large.list->size()) {
        std::fputs("refresh: the two lists differ in size\n", stderr);
        return 1;
    }
    QTest::qWait(300);

    // Warm the caches of both before anything counts.
    for (int k = 0; k < ticks; ++k)
        for (Window* w : {&small, &large}) tick(*w);

    for (int r = 0; r < rounds; ++r) {
        Window* order[2] = {&small, &large};
        if (r % 2 != 0) std::swap(order[0], order[1]);
        std::vector<double> spent[2];
        for (int k = 0; k < ticks; ++k) {
            for (int i = 0; i < 2; ++i) {
                const long long ns = tick(*order[i]);
                if (ns < 0) {
                    std::fprintf(stderr, "refresh: a tick of %s painted nothing\n", order[i]->name);
                    return 1;
                }
                spent[i].push_back(static_cast<double>(ns) / 1000.0);
            }
        }
        for (int i = 0; i < 2; ++i) order[i]->rounds_us.push_back(median(spent[i]));
    }

    const int row_height = std::max(1, large.list->sizeHintForRow(0));
    const int in_sight = (large.list->viewport()->height() + row_height - 1) / row_height;
    std::printf("list_px=%dx%d row_px=%d rows_in_sight=%d places_small=%d places_large=%d "
                "rounds=%d ticks=%d\n",
                large.list->viewport()->width(), large.list->viewport()->height(), row_height,
                in_sight, small.list->model()->rowCount(), large.list->model()->rowCount(),
                rounds, ticks);
    std::printf("rows_per_tick_small=%d rows_per_tick_large=%d rows_out_of_sight=%d\n",
                small.rows_per_tick, large.rows_per_tick,
                small.rows->out_of_sight + large.rows->out_of_sight);
    for (int r = 0; r < rounds; ++r)
        std::printf("round r=%d small_us=%.1f large_us=%.1f\n", r + 1, small.rounds_us[r],
                    large.rounds_us[r]);
    std::printf("refresh_small_us=%.1f\nrefresh_large_us=%.1f\n", median(small.rounds_us),
                median(large.rounds_us));
    const bool rows_right = large.rows_per_tick >= 1 && large.rows_per_tick <= in_sight &&
                            small.rows_per_tick == std::min(small.list->model()->rowCount(), in_sight) &&
                            small.rows->out_of_sight + large.rows->out_of_sight == 0;

    // Idle, as a user leaves it: active, the focus in the type-ahead box.
    large.window->activateWindow();
    const bool active = QTest::qWaitForWindowActive(large.window);
    QTest::qWait(200);
    auto* box = large.window->findChild<QLineEdit*>();
    const bool box_focused = box != nullptr && box->hasFocus();
    std::printf("active=%d focus_in_box=%d\n", active ? 1 : 0, box_focused ? 1 : 0);

    // The caret blinks until it has had no input for a while.
    QElapsedTimer resting;
    resting.start();
    const bool caret_rests = QTest::qWaitFor(
        [&] { return caret_timers(large.window) == 0; },
        static_cast<int>(chronomap::CaretRest::kDefaultIdle.count()) + 5000);
    std::printf("caret_rests=%d caret_rest_ms=%lld\n", caret_rests ? 1 : 0,
                static_cast<long long>(resting.elapsed()));

    TimerEventCounter events;
    application.installEventFilter(&events);
    QTest::qWait(3000);
    application.removeEventFilter(&events);
    bool clean = box_focused && caret_rests;
    for (const auto& [receiver, count] : events.by_receiver) {
        std::printf("timer_events %s=%d\n", receiver.c_str(), count);
        if (receiver != "minute tick") clean = false;
    }
    clean = report_timers(large.window) && clean;
    std::printf("timers_clean=%d\n", clean ? 1 : 0);

    delete small.window;
    delete large.window;
    return clean && rows_right ? 0 : 1;
}
