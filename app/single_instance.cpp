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
#include <QSysInfo>

#include "posix/descriptor.h"

namespace chronomap::app {

namespace {

// A copy holds its lock file open and flocked from just after making it, so
// an unheld file this much older than now belongs to no copy.
constexpr std::time_t kStartingCopyGraceSeconds = 2;

// The host a lock file names: its third line.
[[nodiscard]] std::string host_named_in(int fd) {
    char buffer[4096];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    const std::string text(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (int line = 0; line < 2; ++line) {
        start = text.find('\n', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return text.substr(start, text.find('\n', start) - start);
}

// Removes a lock file that no copy holds: QLockFile would judge an empty or
// damaged one by its age alone, which for a lock that never goes stale by age
// means never.
void remove_if_stale(const std::string& path, bool other_hosts_can_be_stale) {
    const posix::Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held;
    if (file.get() < 0 || ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;  // a copy holds it
    const std::time_t age = std::time(nullptr) - held.st_mtime;
    if (std::abs(age) <= kStartingCopyGraceSeconds) return;
    if (!other_hosts_can_be_stale) {
        // Elsewhere a copy on another host may hold it where flock cannot see.
        const std::string host = host_named_in(file.get());
        if (!host.empty() && host != QSysInfo::machineHostName().toStdString()) return;
    }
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
        const Attempt runtime = try_folder(folders_.runtime, true);
        if (runtime == Attempt::locked) return Outcome::locked;
        if (runtime == Attempt::held) return Outcome::another_copy_runs;
    }
    if (!folders_.fallback.empty() && private_folder(folders_.fallback)) {
        const Attempt fallback = try_folder(folders_.fallback, false);
        if (fallback == Attempt::locked) return Outcome::locked;
        if (fallback == Attempt::held) return Outcome::another_copy_runs;
    }
    return Outcome::no_lock;
}

SingleInstance::Attempt SingleInstance::try_folder(const std::string& folder,
                                                   bool other_hosts_can_be_stale) {
    const std::string path = folder + "/" + kLockFileName;
    remove_if_stale(path, other_hosts_can_be_stale);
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
