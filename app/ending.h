// The desktop ending the program: signals, the session's end, a lost display.
#pragma once

#include <csignal>
#include <iterator>
#include <memory>

#include <QObject>

#include "store/ending.h"

class QSocketNotifier;

namespace chronomap::app {

// SIGTERM, SIGHUP, SIGINT and SIGQUIT, delivered as received() in the event
// loop: the handler only writes the signal's number to a pipe. One at a time;
// the handlers it replaced come back when it goes.
class EndingSignals : public QObject {
    Q_OBJECT
public:
    EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;
    ~EndingSignals() override;

    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

signals:
    void received(int signal_number);

private:
    void read_pipe();

    int pipe_[2] = {-1, -1};
    struct sigaction replaced_[std::size(kSignals)] = {};
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Rejects every dialog that is open, so that no dialog's loop outlives the
// program's.
void reject_open_dialogs();

// Says on stderr what became of the changes when that is not what the user
// expects; the exit code that goes with it. Touches no Qt.
[[nodiscard]] int report_ending(const EndingSave& saved);

}  // namespace chronomap::app
