// The desktop ending the program: the four signals, the session's end and an
// exit from inside the toolkit (Qt calls exit(1) when the X connection
// breaks) all save the user's changes first.
#pragma once

#include <csignal>
#include <functional>
#include <iterator>
#include <memory>

#include <QMetaObject>

#include "posix/descriptor.h"
#include "store/ending_save.h"

class QSocketNotifier;

namespace chronomap::app {

// One at a time. Between arm() and disarm(), SIGTERM, SIGHUP, SIGINT and
// SIGQUIT only write to a pipe: in the event loop they reject every open
// dialog and end the loop, once. The session's end and an exit save through
// the armed save at once.
class Ending {
public:
    Ending();
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;
    ~Ending();  // disarms

    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

    // save must touch no Qt and stay valid until disarm().
    void arm(std::function<EndingSave()> save);
    // The handlers arm() replaced come back; an exit saves nothing.
    void disarm();

    // Whether one of the signals has ended the loop.
    [[nodiscard]] bool requested() const { return requested_; }
    // Runs the armed save and says on stderr what became of the changes when
    // that is not what the user expects; the exit code that goes with it.
    [[nodiscard]] int save_and_report();

    // Whether an exit now would save.
    [[nodiscard]] static bool armed();

private:
    static void on_signal(int signal_number);
    static void on_exit();
    void read_pipe();

    posix::Descriptor read_end_;
    posix::Descriptor write_end_;
    struct sigaction replaced_[std::size(kSignals)] = {};
    std::unique_ptr<QSocketNotifier> notifier_;
    QMetaObject::Connection session_end_;
    std::function<EndingSave()> save_;
    bool requested_ = false;
};

// Rejects every dialog that is open, so that no dialog's loop outlives the
// program's.
void reject_open_dialogs();

}  // namespace chronomap::app
