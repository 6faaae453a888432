#include "ui/main/minute_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>

#include <QSocketNotifier>
#include <QTimer>

#include "zone/wall_time.h"

namespace chronomap {

namespace {

// The tick comes this long after the minute begins: the timer counts the
// monotonic clock, which a slewing wall clock may run a little ahead of.
constexpr int kAfterMinuteStartsMs = 20;

}  // namespace

posix::Descriptor watch_clock_steps() {
    posix::Descriptor timer(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer.is_open()) return {};
    // Armed for a moment that never comes: only a step of the real-time clock
    // (resuming counts as one) wakes a timer armed with CANCEL_ON_SET.
    itimerspec never{};
    never.it_value.tv_sec = std::numeric_limits<std::time_t>::max();
    if (timerfd_settime(timer.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never,
                        nullptr) != 0)
        return {};
    return timer;
}

MinuteTimer::MinuteTimer(Tick on_tick, QObject* parent, posix::Descriptor clock_steps)
    : QObject(parent),
      on_tick_(std::move(on_tick)),
      next_minute_(new QTimer(this)),
      clock_steps_(std::move(clock_steps)) {
    // A coarse timer may fire a second early or late; this one must not.
    next_minute_->setTimerType(Qt::PreciseTimer);
    next_minute_->setSingleShot(true);
    connect(next_minute_, &QTimer::timeout, this, [this] { tick(); });
    if (clock_steps_.is_open()) {
        step_notifier_ = std::make_unique<QSocketNotifier>(clock_steps_.get(), QSocketNotifier::Read);
        connect(step_notifier_.get(), &QSocketNotifier::activated, this,
                [this] { clock_stepped(); });
    }
}

MinuteTimer::~MinuteTimer() = default;

void MinuteTimer::start(const ClockReading& now) {
    next_minute_->start(milliseconds_to_next_minute(now) + kAfterMinuteStartsMs);
}

void MinuteTimer::tick() {
    const ClockReading now = read_clock();
    start(now);
    on_tick_(now);
}

void MinuteTimer::clock_stepped() {
    // After a step the read fails with ECANCELED; either way it leaves the
    // descriptor quiet until the next one.
    std::uint64_t expirations = 0;
    if (::read(clock_steps_.get(), &expirations, sizeof expirations) < 0 && errno != ECANCELED &&
        errno != EAGAIN && errno != EINTR) {
        // A descriptor that cannot be read would wake the loop for ever.
        step_notifier_->setEnabled(false);
    }
    tick();
}

}  // namespace chronomap
