// The minute tick: just after each minute of the computer clock begins, and at
// once when the real-time clock is set or the computer wakes from suspend.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "posix/descriptor.h"
#include "zone/clock.h"

class QSocketNotifier;
class QTimer;

namespace chronomap {

// A descriptor that turns readable when the real-time clock is set or the
// computer resumes; reading it makes it quiet again. Invalid when the system
// gives none.
[[nodiscard]] posix::Descriptor watch_clock_steps();

class MinuteTimer : public QObject {
    Q_OBJECT
public:
    using Tick = std::function<void(const ClockReading& now)>;

    // on_tick gets the reading the next tick was armed from. Tests give
    // clock_steps a descriptor of their own to stand for a step of the clock.
    MinuteTimer(Tick on_tick, QObject* parent, posix::Descriptor clock_steps = watch_clock_steps());
    ~MinuteTimer() override;

    // Arms the next tick for the minute after now.
    void start(const ClockReading& now);

    [[nodiscard]] bool watches_clock_steps() const { return step_notifier_ != nullptr; }

private:
    void tick();
    void clock_stepped();

    Tick on_tick_;
    QTimer* next_minute_;  // a child
    posix::Descriptor clock_steps_;
    // Declared after the descriptor it watches, so it goes first.
    std::unique_ptr<QSocketNotifier> step_notifier_;
};

}  // namespace chronomap
