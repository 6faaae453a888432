#include "store/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "posix/io.h"
#include "store/files.h"
#include "store/read_testing.h"
#include "store/write_testing.h"

namespace chronomap {

namespace {

long step_count = 0;
long fail_at = 0;
bool fail_later_steps = false;
bool refuse_new = false;

// Counts a step and says whether a test wants it to fail.
bool step_fails() {
    ++step_count;
    if (fail_at > 0 && (step_count == fail_at || (fail_later_steps && step_count > fail_at))) {
        errno = EIO;
        return true;
    }
    return false;
}

constexpr int kMaxLinkHops = 40;  // as the kernel allows

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t current_umask() {
    // Read where the kernel shows it: setting it to read it back would give
    // other threads a wrong mask for a moment.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// mkstemp's random part: six letters or digits.
constexpr std::size_t kTemporarySuffixLength = 6;

// Every byte, or false with errno set (ENOSPC for a write that stopped short).
bool failed(const posix::Transfer& done) {
    if (done.ok()) return false;
    errno = done.error;
    return true;
}
bool write_all(int fd, const unsigned char* bytes, std::size_t size) {
    return !failed(posix::write_all(fd, bytes, size));
}
bool write_all_at(int fd, const unsigned char* bytes, std::size_t size, off_t at) {
    return !failed(posix::write_all_at(fd, bytes, size, at));
}
// Every byte, or false: EIO when the file is shorter than it was a moment ago.
bool read_all_at(int fd, unsigned char* bytes, std::size_t size, off_t at) {
    const posix::Transfer done = posix::read_all_at(fd, bytes, size, at);
    if (failed(done)) return false;
    if (done.size < size) {
        errno = EIO;
        return false;
    }
    return true;
}

void sync_folder(const std::string& folder) {
    const posix::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place; this only hurries the name to disk.
    if (fd.is_open()) (void)::fsync(fd.get());
}

}  // namespace

namespace store_testing {

void fail_step_at(long k) {
    step_count = 0;
    fail_at = k;
    fail_later_steps = false;
}
void fail_steps_from(long k) {
    fail_step_at(k);
    fail_later_steps = true;
}
long steps() { return step_count; }
void refuse_new_files(bool on) { refuse_new = on; }
void reset() {
    fail_read_at(0);
    step_count = 0;
    fail_at = 0;
    fail_later_steps = false;
    refuse_new = false;
}

}  // namespace store_testing

namespace store_detail {

std::string temporary_prefix(const std::string& target) {
    return folder_of(target) + "/." + base_of(target) + ".tmp-";
}

std::string save_target(const std::string& path) {
    std::string p = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size) + 256);
        const ssize_t n = ::readlink(p.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
        std::string link(buffer.data(), static_cast<std::size_t>(n));
        if (link[0] == '/') {
            p = link;
        } else {
            const auto slash = p.rfind('/');
            p = slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
        }
    }
    errno = ELOOP;
    return {};
}

FileReplacement::FileReplacement(const char* path) : path_(path != nullptr ? path : "") {}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    abandon();
    return false;
}

void FileReplacement::abandon() {
    if (in_place_ && touched_) put_back_old_bytes();
    in_place_ = false;
    fd_.reset();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    failed_ = true;
}

void FileReplacement::put_back_old_bytes() {
    touched_ = false;
    if (step_fails()) {
        damaged_ = true;
        return;
    }
    posix::Descriptor reopened;
    int fd = fd_.get();
    if (fd < 0) {
        reopened = posix::Descriptor(::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        fd = reopened.get();
    }
    bool whole = fd >= 0 && write_all_at(fd, old_bytes_.data(), old_bytes_.size(), 0) &&
                 ::ftruncate(fd, static_cast<off_t>(old_bytes_.size())) == 0 && ::fsync(fd) == 0;
    if (reopened.is_open() && !reopened.close()) whole = false;
    damaged_ = !whole;
}

bool FileReplacement::open(std::size_t size) {
    errno = 0;
    size_ = size;
    if (path_.empty()) {
        errno = ENOENT;
        return fail();
    }
    target_ = save_target(path_);
    if (target_.empty()) return fail();

    struct stat old;
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    // A device, FIFO or folder at the end of a link is not ours to replace.
    if (exists && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : ENOTSUP;
        return fail();
    }
    // A file the user made read-only is not replaced behind their back.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail();
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~current_umask());

    std::string name = temporary_prefix(target_) + "XXXXXX";
    int fd = -1;
    if (step_fails()) {
        fd = -1;
    } else if (refuse_new) {
        errno = EACCES;
    } else {
        fd = ::mkostemp(name.data(), O_CLOEXEC);
    }
    if (fd < 0) {
        // A folder that allows no new file: rewrite the file in place.
        if (!exists || (errno != EACCES && errno != EPERM)) return fail();
        return open_in_place(old);
    }
    fd_ = posix::Descriptor(fd);
    temp_ = name;
    if (exists) {
        // Root saving in a user's folder leaves the file the user's; a user
        // may at least keep its group. Neither is fatal.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // mkstemp makes 0600; not fatal when the file system keeps no modes.
    (void)::fchmod(fd, mode);
    return true;
}

bool FileReplacement::open_in_place(const struct stat& old) {
    fd_ = posix::Descriptor(::open(target_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd_.is_open()) return fail();
    struct stat now;
    if (::fstat(fd_.get(), &now) != 0) return fail();
    if (!S_ISREG(now.st_mode) || now.st_ino != old.st_ino || now.st_dev != old.st_dev) {
        errno = EAGAIN;  // something else took the name meanwhile
        return fail();
    }
    in_place_ = true;
    // The old bytes, to put back if a write fails.
    try {
        old_bytes_.resize(static_cast<std::size_t>(now.st_size));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return fail();
    }
    if (step_fails() || !read_all_at(fd_.get(), old_bytes_.data(), old_bytes_.size(), 0))
        return fail();
    // Reserve every block first: a full disk then fails here, before a byte
    // is overwritten. posix_fallocate would fall back to writing zeros.
    const off_t new_length = static_cast<off_t>(size_);
    if (step_fails() || (new_length > 0 && ::fallocate(fd_.get(), 0, 0, new_length) != 0)) {
        const int reserve_error = errno;
        // A reservation that failed half-way may have grown the file.
        touched_ = ::fstat(fd_.get(), &now) != 0 ||
                   now.st_size != static_cast<off_t>(old_bytes_.size());
        errno = reserve_error;
        return fail();
    }
    touched_ = true;  // the file may be longer now
    return true;
}

bool FileReplacement::write(const void* bytes, std::size_t size) {
    if (failed_ || !fd_.is_open()) return false;
    errno = 0;
    if (step_fails()) return fail();
    if (size > size_ - written_) {
        errno = EINVAL;  // more than open() was told
        return fail();
    }
    const auto* in = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        if (buffered_ == sizeof buffer_ && !flush()) return fail();
        const std::size_t n = std::min(size, sizeof buffer_ - buffered_);
        std::memcpy(buffer_ + buffered_, in, n);
        buffered_ += n;
        written_ += n;
        in += n;
        size -= n;
    }
    return true;
}

bool FileReplacement::flush() {
    if (in_place_) touched_ = true;
    const bool ok = write_all(fd_.get(), buffer_, buffered_);
    buffered_ = 0;
    return ok;
}

bool FileReplacement::commit() {
    if (failed_ || !fd_.is_open()) return false;
    errno = 0;
    if (step_fails() || !flush()) return fail();
    if (written_ != size_) {
        errno = EINVAL;  // fewer bytes than open() was told
        return fail();
    }
    if (in_place_ && (step_fails() || ::ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0))
        return fail();
    if (step_fails() || ::fsync(fd_.get()) != 0) return fail();
    const bool close_failed = step_fails();
    if (!fd_.close() || close_failed) return fail();
    if (in_place_) {
        in_place_ = false;
        touched_ = false;
        return true;
    }
    // Checked again: the name may have been given to something else meanwhile.
    struct stat now;
    if (::lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
        errno = S_ISDIR(now.st_mode) ? EISDIR : ENOTSUP;
        return fail();
    }
    if (step_fails() || std::rename(temp_.c_str(), target_.c_str()) != 0) return fail();
    temp_.clear();
    sync_folder(folder_of(target_));
    return true;
}

}  // namespace store_detail

void remove_leftover_temporaries(const char* path) {
    if (path == nullptr) return;
    const std::string target = store_detail::save_target(path);
    if (target.empty()) return;
    const std::string prefix = base_of(store_detail::temporary_prefix(target));
    posix::Descriptor opened(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.is_open()) return;
    const int folder = opened.get();
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(folder), ::closedir);
    if (entries == nullptr) return;
    (void)opened.release();  // closedir closes it
    // Gathered first: removing while reading the folder may skip names.
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kTemporarySuffixLength || name.rfind(prefix, 0) != 0)
            continue;
        const std::string_view suffix = name.substr(prefix.size());
        if (std::all_of(suffix.begin(), suffix.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            leftovers.emplace_back(name);
    }
    for (const std::string& name : leftovers) {
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            (void)::unlinkat(folder, name.c_str(), 0);
    }
}

}  // namespace chronomap
