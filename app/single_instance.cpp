#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include <QFile>
#include <QLockFile>

#include "posix/descriptor.h"

namespace chronomap::app {

namespace {

// A copy holds its lock file open and flocked from just after making it, so
// an unheld file this much older than now belongs to no copy.
constexpr std::time_t kStartingCopyGraceSeconds = 2;

// Removes a lock file that no copy holds: QLockFile would judge an empty or
// damaged one by its age alone, which for a lock that never goes stale by age
// means never. Both lock folders are this machine's own, so a lock naming
// another host (a renamed machine, a copied home) is judged the same way.
void remove_if_stale(const std::string& path) {
    const posix::Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held;
    if (file.get() < 0 || ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;  // a copy holds it
    const std::time_t age = std::time(nullptr) - held.st_mtime;
    if (std::abs(age) <= kStartingCopyGraceSeconds) return;
    // Another starting copy may have replaced it meanwhile: leave that one be.
    struct stat now;
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != held.st_dev ||
        now.st_ino != held.st_ino)
        return;
    ::unlink(path.c_str());
}

// Ours alone: made when missing, a real folder (not a link) owned by us that
// no one else may enter, so no one else can plant a lock in it.
[[nodiscard]] bool private_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

LockFolders default_lock_folders() {
    LockFolders folders;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') folders.runtime = runtime;
    folders.fallback = "/tmp/chronomap-" + std::to_string(::getuid());
    return folders;
}

SingleInstance::SingleInstance(LockFolders folders) : folders_(std::move(folders)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::acquire() {
    if (!folders_.runtime.empty()) {
        const Attempt runtime = try_folder(folders_.runtime);
        if (runtime == Attempt::locked) return Outcome::locked;
        if (runtime == Attempt::held) return Outcome::another_copy_runs;
    }
    if (!folders_.fallback.empty() && private_folder(folders_.fallback)) {
        const Attempt fallback = try_folder(folders_.fallback);
        if (fallback == Attempt::locked) return Outcome::locked;
        if (fallback == Attempt::held) return Outcome::another_copy_runs;
    }
    return Outcome::no_lock;
}

SingleInstance::Attempt SingleInstance::try_folder(const std::string& folder) {
    const std::string path = folder + "/" + kLockFileName;
    remove_if_stale(path);
    auto lock = std::make_unique<QLockFile>(QFile::decodeName(path.c_str()));
    // A running copy's lock never goes stale by age, however long it runs.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return Attempt::locked;
    }
    return lock->error() == QLockFile::LockFailedError ? Attempt::held : Attempt::cannot;
}

}  // namespace chronomap::app
