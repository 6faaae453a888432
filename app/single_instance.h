// One copy per user: a lock file in the user's runtime folder, else in a
// folder of the user's own under /tmp.
#pragma once

#include <memory>
#include <string>

class QLockFile;

namespace chronomap::app {

inline constexpr const char* kLockFileName = "chronomap.lock";

struct LockFolders {
    std::string runtime;   // only this run's host sees it; empty when there is none
    std::string fallback;  // made, mode 0700, when missing
};

// $XDG_RUNTIME_DIR and /tmp/chronomap-<uid>.
[[nodiscard]] LockFolders default_lock_folders();

class SingleInstance {
public:
    enum class Outcome { locked, another_copy_runs, no_lock };

    explicit SingleInstance(LockFolders folders);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // A lock left by a copy that is gone is taken over, whatever it holds
    // and whatever host it names.
    [[nodiscard]] Outcome acquire();
    [[nodiscard]] const LockFolders& folders() const { return folders_; }

private:
    enum class Attempt { locked, held, cannot };
    [[nodiscard]] Attempt try_folder(const std::string& folder);

    LockFolders folders_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace chronomap::app
