#include "app/ending.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

namespace chronomap::app {

namespace {

int signal_pipe_write_end = -1;

extern "C" void on_ending_signal(int signal_number) {
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    // Nothing to do when the pipe is full: a signal is already waiting.
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe_write_end, &byte, 1);
    errno = saved_errno;
}

}  // namespace

EndingSignals::EndingSignals() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signal_pipe_write_end = pipe_[1];
    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &replaced_[i]);
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndingSignals::read_pipe);
}

EndingSignals::~EndingSignals() {
    if (pipe_[0] < 0) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &replaced_[i], nullptr);
    signal_pipe_write_end = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void EndingSignals::read_pipe() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) emit received(byte);
}

void reject_open_dialogs() {
    // Rejecting one may close others (a box over a dialog): hold them weakly.
    QList<QPointer<QDialog>> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
            open.append(dialog);
    for (const QPointer<QDialog>& dialog : open)
        if (!dialog.isNull()) dialog->reject();
}

int report_ending(const EndingSave& saved) {
    const std::string said = ending_report(saved);
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    return saved.outcome == EndingSave::Outcome::failed ? 1 : 0;
}

}  // namespace chronomap::app
