#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "tests/support/seams.h"
#include "ui/main/minute_timer.h"

namespace chronomap {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// A minute timer whose clock steps are an eventfd the test writes to.
class MinuteTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        steps_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ASSERT_GE(steps_, 0);
        timer = std::make_unique<MinuteTimer>(
            [this](const ClockReading& now) { ticks.push_back(now); }, nullptr, posix::Descriptor(steps_));
    }
    void step_the_clock(const ClockReading& to) {
        testing_support::fixed_clock(seams, to);
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(steps_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    [[nodiscard]] QTimer* next_minute() const { return timer->findChild<QTimer*>(); }

    testing_support::Seams seams;  // the clock, put back after the timer goes
    std::unique_ptr<MinuteTimer> timer;
    std::vector<ClockReading> ticks;

private:
    int steps_ = -1;  // owned by the timer
};

TEST_F(MinuteTimerTest, ArmsOneShotForJustAfterTheNextMinuteBegins) {
    const struct {
        ClockReading now;
        int interval_ms;
    } cases[] = {
        {{1995, 6, 10, 14, 31, 0, 0}, 60'020},
        {{1995, 6, 10, 14, 31, 0, 999}, 59'021},
        {{1995, 6, 10, 14, 31, 59, 999}, 21},
    };
    for (const auto& c : cases) {
        timer->start(c.now);
        EXPECT_EQ(next_minute()->interval(), c.interval_ms) << c.now.second << "." << c.now.millisecond;
    }
    EXPECT_TRUE(next_minute()->isActive());
    EXPECT_TRUE(next_minute()->isSingleShot());
    EXPECT_EQ(next_minute()->timerType(), Qt::PreciseTimer);
}

TEST_F(MinuteTimerTest, AStepOfTheClockTicksAtOnceAndReArmsFromTheNewReading) {
    testing_support::fixed_clock(seams, {1995, 6, 10, 14, 30, 40, 0});
    timer->start({1995, 6, 10, 14, 30, 40, 0});
    ASSERT_EQ(next_minute()->interval(), 20'020);

    const struct {
        const char* what;
        ClockReading to;
        int interval_ms;
    } steps[] = {
        {"back twenty minutes", {1995, 6, 10, 14, 10, 5, 250}, 54'770},
        {"forward over two hours", {1995, 6, 10, 16, 45, 59, 900}, 120},
    };
    for (const auto& step : steps) {
        const std::size_t before = ticks.size();
        step_the_clock(step.to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() > before; })) << step.what;
        EXPECT_EQ(ticks.size(), before + 1) << step.what;
        EXPECT_EQ(ticks.back().minute, step.to.minute) << step.what;
        EXPECT_EQ(next_minute()->interval(), step.interval_ms) << step.what;
        EXPECT_TRUE(next_minute()->isActive()) << step.what;
    }
    // Each notice was taken once: nothing is left to wake the loop again.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks.size(), std::size(steps));
}

TEST(ClockStepWatch, IsQuietUntilTheRealTimeClockIsSet) {
    const posix::Descriptor watch = watch_clock_steps();
    ASSERT_TRUE(watch.is_open()) << "no timerfd on the real-time clock";
    EXPECT_FALSE(readable(watch.get()));
    MinuteTimer timer([](const ClockReading&) {}, nullptr);
    EXPECT_TRUE(timer.watches_clock_steps());
}

}  // namespace
}  // namespace chronomap
