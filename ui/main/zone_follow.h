// The window's side of following the computer's zone: the choice at start,
// the watch on /etc while it runs, and the questions, each asked once the
// window is up and no modal dialog is open.
#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "tzdb/local_follow.h"
#include "tzdb/zone_memory.h"
#include "zone/clock.h"
#include "zone/location.h"

class QFileSystemWatcher;
class QWidget;

namespace chronomap {

class ZoneFollower : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<Location()> record;  // the Local record as it is
        // Puts a record in its place (marking the file changed when told) and
        // refreshes rows, tooltips and both lines from one reading.
        std::function<void(const Location& record, bool changed)> set_record;
        // The clock source has a new zone: the same refresh, record unchanged.
        std::function<void()> refresh;
        QWidget* owner = nullptr;  // of the questions
        // True while the window shows another moment than now: questions wait.
        std::function<bool()> waits = [] { return false; };
    };

    ZoneFollower(Hooks hooks, QObject* parent);
    ~ZoneFollower() override;

    // At start, before the window is shown. made: the record was just made
    // for the computer's zone (no Local record was stored). A record that
    // follows is put in place at once; a question waits for shown().
    void start(bool made);
    // The window is up: a waiting question may be asked.
    void shown();
    // What made questions wait is over: one waiting may be asked now.
    void resume();
    // The Local Time Zone dialog's OK, its checks passed: true to write the
    // record, false to return to the dialog.
    [[nodiscard]] bool confirm_hand_set(const Location& record, QWidget* dialog);
    // For the zone line's tooltip: why the computer's zone is not followed.
    [[nodiscard]] const std::string& unreadable() const { return unreadable_; }

    // /etc changed (the watch calls it; tests may too).
    void zone_may_have_changed();

private:
    void take(const tzdb::LocalCheck& check);
    void ask_when_free();
    void remember(const tzdb::ZoneMemory& memory);
    void watch();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Hooks hooks_;
    std::string memory_path_;
    tzdb::ZoneMemory memory_;
    std::string identity_;    // of the zone the clock source reads
    std::string unreadable_;
    bool waiting_ = false;  // a question is to be asked, once
    bool shown_ = false;
    bool asking_ = false;
    QObject* waited_on_ = nullptr;  // the modal widget a question waits for
    QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace chronomap
