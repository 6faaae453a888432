// One copy per user: a lock file in the user's runtime directory.
#pragma once

#include <QLockFile>
#include <QString>

namespace chronomap::app {

// The per-user lock file's path.
[[nodiscard]] QString default_lock_path();

class SingleInstance {
public:
    explicit SingleInstance(const QString& lock_path);

    // False only when a running copy holds the lock; a lock left by a copy that
    // is gone is taken over, and a lock file that cannot be made at all does
    // not stop the program.
    [[nodiscard]] bool acquire();

private:
    QLockFile lock_;
};

}  // namespace chronomap::app
