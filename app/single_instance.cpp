#include "app/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace chronomap::app {

QString default_lock_path() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/chronomap.lock");
}

SingleInstance::SingleInstance(const QString& lock_path) : lock_(lock_path) {
    // A running copy's lock never goes stale by age, however long it runs.
    lock_.setStaleLockTime(0);
}

bool SingleInstance::acquire() {
    if (lock_.tryLock(0)) return true;
    return lock_.error() != QLockFile::LockFailedError;
}

}  // namespace chronomap::app
