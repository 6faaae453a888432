#include "store/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "posix/io.h"
#include "store/files.h"
#include "store/journal.h"
#include "store/read_testing.h"
#include "store/write_testing.h"

namespace chronomap {

namespace {

long step_count = 0;
long fail_at = 0;
long end_at = 0;
bool fail_later_steps = false;
bool refuse_new = false;

// Counts a step and says whether a test wants it to fail.
bool step_fails() {
    ++step_count;
    if (end_at > 0 && step_count == end_at) ::raise(SIGKILL);
    if (fail_at > 0 && (step_count == fail_at || (fail_later_steps && step_count > fail_at))) {
        errno = EIO;
        return true;
    }
    return false;
}

constexpr int kMaxLinkHops = 40;  // as the kernel allows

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

// Sets errno from a transfer that failed.
bool failed(const posix::Transfer& done) {
    if (done.ok()) return false;
    errno = done.error;
    return true;
}
// Every byte, or false with errno set (ENOSPC for a write that stopped short).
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

// For a data file only hurries the new name to disk: the file is in place.
bool sync_folder(const std::string& folder) {
    const posix::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.is_open() && ::fsync(fd.get()) == 0;
}

// The old file's extended attributes on the new one, the ACL among them.
// Those the process may not set (security.*, trusted.*) stay behind.
void copy_extended_attributes(const std::string& from, int to) {
    const ssize_t listed = ::listxattr(from.c_str(), nullptr, 0);
    if (listed <= 0) return;
    std::string names(static_cast<std::size_t>(listed), '\0');
    const ssize_t n = ::listxattr(from.c_str(), names.data(), names.size());
    if (n <= 0) return;
    names.resize(static_cast<std::size_t>(n));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        const ssize_t size = ::getxattr(from.c_str(), name, nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got < 0) continue;
        (void)::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
    }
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
void end_process_at_step(long k) {
    step_count = 0;
    end_at = k;
}
void refuse_new_files(bool on) { refuse_new = on; }
void reset() {
    fail_read_at(0);
    step_count = 0;
    fail_at = 0;
    fail_later_steps = false;
    end_at = 0;
    refuse_new = false;
}

}  // namespace store_testing

namespace store_detail {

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

bool rewrite_whole(int fd, std::string_view bytes) {
    return write_all_at(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0) &&
           ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

FileReplacement::FileReplacement(const char* path, Kind kind)
    : kind_(kind), path_(path != nullptr ? path : "") {}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    abandon();
    return false;
}

void FileReplacement::abandon() {
    if (in_place_ && touched_) put_back_old_bytes();
    // Untouched, or put back: the journal says nothing the file does not.
    if (!journal_.empty() && !damaged_) {
        ::unlink(journal_.c_str());
        journal_.clear();
    }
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
    bool whole = false;
    if (!step_fails()) {
        posix::Descriptor reopened;
        int fd = fd_.get();
        if (fd < 0) {
            reopened = posix::Descriptor(::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
            fd = reopened.get();
        }
        whole = fd >= 0 && rewrite_whole(fd, old_bytes_);
        if (reopened.is_open() && !reopened.close()) whole = false;
    }
    damaged_ = !whole;
    if (whole) return;
    // The journal stays: the next save or the next start puts the old bytes
    // back from it.
    kept_ = journal_;
    journal_.clear();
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

    if (kind_ == Kind::data) {
        // A journal an earlier failed save left: the old bytes go back first,
        // and while they cannot, the journal holds their only copy and no
        // save may begin another.
        const std::string folder = journal_folder();
        if (!folder.empty()) {
            const InterruptedSave earlier = settle_journal(target_, journal_names(folder, target_));
            if (earlier.outcome == InterruptedSave::Outcome::kept) {
                kept_ = earlier.old_file_kept;
                damaged_ = true;
                errno = earlier.error;
                return fail();
            }
        }
    }
    struct stat old;
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    // A device, FIFO or folder at the end of a link is not ours to replace.
    if (exists && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : ENOTSUP;
        return fail();
    }
    // A file the user made read-only is not replaced behind their back.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail();
    // A new file would split the link; the file is rewritten in place.
    if (kind_ == Kind::data && exists && old.st_nlink > 1) return open_in_place(old);
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~current_umask());

    std::string name = temporary_prefix(target_) + "XXXXXX";
    int fd = -1;
    if (step_fails()) {
        fd = -1;
    } else if (refuse_new && kind_ == Kind::data) {
        errno = EACCES;
    } else {
        fd = ::mkostemp(name.data(), O_CLOEXEC);
    }
    if (fd < 0) {
        // A folder that allows no new file: rewrite the file in place.
        if (kind_ != Kind::data || !exists || (errno != EACCES && errno != EPERM)) return fail();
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
    // After the mode: an ACL's mask entry is the group bits.
    if (exists) copy_extended_attributes(target_, fd);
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
    if (now.st_size > kMaxLocationsFileSize) {
        errno = EFBIG;
        return fail();
    }
    in_place_ = true;
    // The old bytes for the journal, and the new ones gathered whole: the
    // journal records their checksum before the file is touched.
    try {
        old_bytes_.resize(static_cast<std::size_t>(now.st_size));
        new_bytes_.reserve(size_);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return fail();
    }
    if (step_fails() || !read_all_at(fd_.get(), reinterpret_cast<unsigned char*>(old_bytes_.data()),
                                     old_bytes_.size(), 0))
        return fail();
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
    written_ += size;
    if (in_place_) {
        new_bytes_.append(reinterpret_cast<const char*>(in), size);
        return true;
    }
    while (size > 0) {
        if (buffered_ == sizeof buffer_ && !flush()) return fail();
        const std::size_t n = std::min(size, sizeof buffer_ - buffered_);
        std::memcpy(buffer_ + buffered_, in, n);
        buffered_ += n;
        in += n;
        size -= n;
    }
    return true;
}

bool FileReplacement::flush() {
    const bool ok = write_all(fd_.get(), buffer_, buffered_);
    buffered_ = 0;
    return ok;
}

bool FileReplacement::commit() {
    if (failed_ || !fd_.is_open()) return false;
    errno = 0;
    if (in_place_) return commit_in_place();
    if (step_fails() || !flush()) return fail();
    if (written_ != size_) {
        errno = EINVAL;  // fewer bytes than open() was told
        return fail();
    }
    if (step_fails() || ::fsync(fd_.get()) != 0) return fail();
    const bool close_failed = step_fails();
    if (!fd_.close() || close_failed) return fail();
    // Checked again: the name may have been given to something else meanwhile.
    struct stat now;
    if (::lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
        errno = S_ISDIR(now.st_mode) ? EISDIR : ENOTSUP;
        return fail();
    }
    if (step_fails() || std::rename(temp_.c_str(), target_.c_str()) != 0) return fail();
    temp_.clear();
    // A journal is whole only once its name is on disk: until then a crash
    // may leave the file touched and no journal to undo it.
    if (!sync_folder(folder_of(target_)) && kind_ == Kind::journal) return fail();
    return true;
}

bool FileReplacement::commit_in_place() {
    if (written_ != size_) {
        errno = EINVAL;  // fewer bytes than open() was told
        return fail();
    }
    // Until the journal is whole the file is not touched: without a journal
    // (no home, a full disk) the save fails with the file as it was.
    const std::string folder = journal_folder();
    if (folder.empty()) {
        errno = ENOENT;
        return fail();
    }
    const std::string journal = journal_names(folder, target_).journal;
    if (!publish(journal, encode_journal(absolute_path(target_), old_bytes_, new_bytes_.size(),
                                         checksum(new_bytes_))))
        return fail();
    journal_ = journal;

    // A file growing gets its new end first, reserving the room before a
    // byte of the old is overwritten; where fallocate is missing (ext3, many
    // FUSE file systems) the bytes past the old end are that reservation.
    const int fd = fd_.get();
    const std::size_t old_size = old_bytes_.size();
    const std::size_t new_size = new_bytes_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(new_bytes_.data());
    if (new_size > old_size) {
        if (step_fails() || (::fallocate(fd, 0, 0, static_cast<off_t>(new_size)) != 0 &&
                             errno != EOPNOTSUPP && errno != ENOSYS)) {
            // A full disk fails here, and the file is as it was unless the
            // reservation grew it half-way.
            const int reserve_error = errno;
            struct stat now;
            touched_ = ::fstat(fd, &now) != 0 || now.st_size != static_cast<off_t>(old_size);
            errno = reserve_error;
            return fail();
        }
        touched_ = true;
        if (step_fails() ||
            !write_all_at(fd, bytes + old_size, new_size - old_size, static_cast<off_t>(old_size)))
            return fail();
    }
    const std::size_t head = std::min(old_size, new_size);
    touched_ = true;
    if (step_fails() || !write_all_at(fd, bytes, head, 0)) return fail();
    if (step_fails() || ::ftruncate(fd, static_cast<off_t>(new_size)) != 0) return fail();
    if (step_fails() || ::fsync(fd) != 0) return fail();
    const bool close_failed = step_fails();
    if (!fd_.close() || close_failed) return fail();
    in_place_ = false;
    touched_ = false;
    // The file is whole: a journal that stayed would only be found to agree.
    ::unlink(journal_.c_str());
    journal_.clear();
    return true;
}

}  // namespace store_detail

void remove_leftover_temporaries(const char* path) {
    if (path == nullptr) return;
    const std::string target = store_detail::save_target(path);
    if (target.empty()) return;
    const std::string prefix = store_detail::base_of(store_detail::temporary_prefix(target));
    posix::Descriptor opened(::open(store_detail::folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
