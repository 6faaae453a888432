#include "ui/main/zone_follow.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

#include "platform/message_box.h"
#include "tzdb/computer_zone.h"

namespace chronomap {

namespace {

const QString kCaption = QStringLiteral("Local Time Zone");

}  // namespace

ZoneFollower::ZoneFollower(Hooks hooks, QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      memory_path_(tzdb::zone_memory_path()),
      memory_(tzdb::read_zone_memory(memory_path_)) {
    const tzdb::ComputerZoneNow zone = tzdb::computer_zone_now();
    identity_ = zone.identity;
    unreadable_ = zone.unreadable;
    watch();
}

ZoneFollower::~ZoneFollower() = default;

void ZoneFollower::start(bool made) {
    const tzdb::ComputerZoneNow zone = tzdb::computer_zone_now();
    if (made) {
        remember(tzdb::remember_made(memory_, zone, hooks_.record()));
        return;
    }
    take(tzdb::check_local(tzdb::ZoneMoment::start, hooks_.record(), memory_, zone, read_clock()));
}

void ZoneFollower::shown() {
    shown_ = true;
    if (waiting_) QTimer::singleShot(0, this, [this] { ask_when_free(); });
}

void ZoneFollower::resume() {
    if (waiting_) QTimer::singleShot(0, this, [this] { ask_when_free(); });
}

void ZoneFollower::take(const tzdb::LocalCheck& check) {
    unreadable_ = check.unreadable;
    switch (check.choice) {
        case tzdb::LocalChoice::follow:
            hooks_.set_record(check.fitted, check.changes_record);
            remember(check.memory);
            break;
        case tzdb::LocalChoice::keep:
            remember(check.memory);
            break;
        case tzdb::LocalChoice::ask:
            waiting_ = true;
            ask_when_free();
            break;
    }
}

void ZoneFollower::ask_when_free() {
    if (!waiting_ || !shown_ || asking_ || hooks_.waits()) return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
        if (waited_on_ != modal) {
            if (waited_on_ != nullptr) waited_on_->removeEventFilter(this);
            waited_on_ = modal;
            modal->installEventFilter(this);
            connect(modal, &QObject::destroyed, this, [this](QObject* gone) {
                if (gone != waited_on_) return;
                waited_on_ = nullptr;
                QTimer::singleShot(0, this, [this] { ask_when_free(); });
            });
        }
        return;
    }
    waiting_ = false;
    asking_ = true;
    const Location record = hooks_.record();
    // Looked at afresh: the record, or the zone, may have changed meanwhile.
    const tzdb::LocalCheck check = tzdb::check_local(tzdb::ZoneMoment::start, record, memory_,
                                                     tzdb::computer_zone_now(), read_clock());
    if (check.choice != tzdb::LocalChoice::ask) {
        asking_ = false;
        take(check);
        return;
    }
    const int answer = platform::message_box(hooks_.owner, QString::fromStdString(check.question),
                                             kCaption,
                                             platform::MB_ICONQUESTION | platform::MB_YESNO);
    asking_ = false;
    if (answer == platform::IDYES) {
        hooks_.set_record(check.fitted, true);
        remember(tzdb::answered(check, record, tzdb::LocalAnswer::take_fit));
    } else {
        remember(tzdb::answered(check, record, tzdb::LocalAnswer::keep_record));
    }
    // Another change may have come while the box was open.
    if (waiting_) ask_when_free();
}

bool ZoneFollower::confirm_hand_set(const Location& record, QWidget* dialog) {
    const tzdb::LocalCheck check =
        tzdb::check_hand_set(record, memory_, tzdb::computer_zone_now(), read_clock());
    if (check.choice != tzdb::LocalChoice::ask) {
        remember(check.memory);
        return true;
    }
    const int answer = platform::message_box(
        dialog, QString::fromStdString(check.question), kCaption,
        platform::MB_ICONQUESTION | platform::MB_YESNO | platform::MB_DEFBUTTON2);
    if (answer != platform::IDYES) return false;
    remember(tzdb::answered(check, record, tzdb::LocalAnswer::keep_record));
    return true;
}

void ZoneFollower::zone_may_have_changed() {
    const std::string identity = tzdb::computer_zone_now().identity;
    if (identity == identity_) return;
    const Location record = hooks_.record();
    // Whether it followed the old zone, before the C library reads the new one.
    const bool agreed_before =
        (memory_.fit && memory_.followed == identity_ && tzdb::same_clock_fields(record, *memory_.fit)) ||
        (unreadable_.empty() && tzdb::gives_computer_offsets(record, read_clock()));
    tzdb::reread_computer_zone();
    identity_ = identity;
    const tzdb::ComputerZoneNow zone = tzdb::computer_zone_now();
    const tzdb::LocalCheck check =
        tzdb::check_local(tzdb::ZoneMoment::change, record, memory_, zone, read_clock(), agreed_before);
    const bool follows = check.choice == tzdb::LocalChoice::follow;
    take(check);
    // The clocks read the new zone from this tick on, whatever the record does.
    if (!follows) hooks_.refresh();
    watch();
}

void ZoneFollower::remember(const tzdb::ZoneMemory& memory) {
    if (memory == memory_) return;
    memory_ = memory;
    if (const int error = tzdb::write_zone_memory(memory_path_, memory_); error != 0)
        std::fprintf(stderr, "chronomap: %s could not be written: %s\n", memory_path_.c_str(),
                     std::strerror(error));
}

void ZoneFollower::watch() {
    const tzdb::ZoneSources& sources = tzdb::computer_zone_guard().sources;
    // With TZ set the C library never reads /etc/localtime again.
    if (sources.tz) return;
    if (watcher_ == nullptr) {
        watcher_ = new QFileSystemWatcher(this);
        // A new link renamed over /etc/localtime shows only in its folder.
        const std::string& path = sources.localtime;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            watcher_->addPath(QString::fromStdString(slash == 0 ? "/" : path.substr(0, slash)));
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
                [this] { zone_may_have_changed(); });
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { zone_may_have_changed(); });
    }
    // The file itself, for a zone file rewritten in place; a rename drops it.
    const QString file = QString::fromStdString(sources.localtime);
    if (!watcher_->files().contains(file)) watcher_->addPath(file);
}

bool ZoneFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched == waited_on_ && event->type() == QEvent::Hide) {
        watched->removeEventFilter(this);
        waited_on_ = nullptr;
        QTimer::singleShot(0, this, [this] { ask_when_free(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace chronomap
