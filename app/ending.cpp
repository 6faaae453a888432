#include "app/ending.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>

#include "posix/io.h"

namespace chronomap::app {

namespace {

// The armed one: a signal handler and an exit hook can be given nothing else.
std::atomic<Ending*> armed_ending{nullptr};

}  // namespace

Ending::Ending() {
    posix::Pipe ends = posix::make_pipe(O_CLOEXEC | O_NONBLOCK);
    read_end_ = std::move(ends.read_end);
    write_end_ = std::move(ends.write_end);
}

Ending::~Ending() { disarm(); }

void Ending::arm(std::function<EndingSave()> save) {
    disarm();
    save_ = std::move(save);
    // Registered late, so it runs before the exit handlers Qt made so far.
    static const bool hooked = std::atexit(&Ending::on_exit) == 0;
    (void)hooked;
    armed_ending.store(this);
    // The session may yet go on (the user can cancel the logout).
    if (qGuiApp != nullptr)
        session_end_ = QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest,
                                        [this](QSessionManager&) { (void)save_and_report(); });
    if (!read_end_.is_open()) return;
    struct sigaction action = {};
    action.sa_handler = &Ending::on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &replaced_[i]);
    notifier_ = std::make_unique<QSocketNotifier>(read_end_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { read_pipe(); });
}

void Ending::disarm() {
    if (armed_ending.load() != this) return;
    QObject::disconnect(session_end_);
    if (notifier_ != nullptr) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &replaced_[i], nullptr);
        notifier_.reset();
    }
    armed_ending.store(nullptr);
    save_ = nullptr;
}

bool Ending::armed() { return armed_ending.load() != nullptr; }

void Ending::on_signal(int signal_number) {
    const int saved_errno = errno;
    if (const Ending* ending = armed_ending.load()) {
        const auto byte = static_cast<unsigned char>(signal_number);
        // Nothing to do when the pipe is full: a signal is already waiting.
        [[maybe_unused]] const ssize_t written = ::write(ending->write_end_.get(), &byte, 1);
    }
    errno = saved_errno;
}

void Ending::on_exit() {
    Ending* ending = armed_ending.exchange(nullptr);
    // The store alone still works once the display is gone.
    if (ending != nullptr && ending->save_) (void)ending->save_and_report();
}

void Ending::read_pipe() {
    unsigned char byte = 0;
    bool received = false;
    while (::read(read_end_.get(), &byte, 1) == 1) received = true;
    if (!received || std::exchange(requested_, true)) return;
    reject_open_dialogs();
    // Every loop ends, a dialog's too; the save waits until the commands
    // they ran in have finished.
    QCoreApplication::exit(0);
}

int Ending::save_and_report() {
    if (!save_) return 0;
    const EndingSave saved = save_();
    const std::string said = ending_save_notice(saved);
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    return saved.outcome == EndingSave::Outcome::failed ? 1 : 0;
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

}  // namespace chronomap::app
