#include "store/replace_file.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "store/write_testing.h"

namespace chronomap {

namespace {

long step_count = 0;
long fail_at = 0;
bool refuse_new = false;

// Counts a step and says whether a test wants it to fail.
bool step_fails() {
    ++step_count;
    if (fail_at > 0 && step_count == fail_at) {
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

// The file a save must replace: path itself, or the end of its chain of
// symbolic links, so the link stays a link. Empty when the chain is endless.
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

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The new file is already in place; this only hurries the name to disk.
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

namespace store_testing {

void fail_step_at(long k) {
    step_count = 0;
    fail_at = k;
}
long steps() { return step_count; }
void refuse_new_files(bool on) { refuse_new = on; }
void reset() {
    step_count = 0;
    fail_at = 0;
    refuse_new = false;
}

}  // namespace store_testing

namespace store_detail {

FileReplacement::FileReplacement(const char* path) : path_(path != nullptr ? path : "") {}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    abandon();
    return false;
}

void FileReplacement::abandon() {
    if (file_ != nullptr) {
        // What is still buffered is dropped, not written: rewriting in place,
        // the file then keeps more of its old bytes.
        __fpurge(file_);
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    failed_ = true;
}

bool FileReplacement::open() {
    errno = 0;
    if (path_.empty()) {
        errno = ENOENT;
        return fail();
    }
    target_ = save_target(path_);
    if (target_.empty()) return fail();

    struct stat old;
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    // A file the user made read-only is not replaced behind their back.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail();
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~current_umask());

    std::string name = folder_of(target_) + "/" + base_of(target_) + ".XXXXXX";
    int fd = -1;
    if (step_fails()) {
        fd = -1;
    } else if (refuse_new) {
        errno = EACCES;
    } else {
        fd = ::mkostemp(name.data(), O_CLOEXEC);
    }
    if (fd >= 0) {
        temp_ = name;
        // mkstemp makes 0600; not fatal when the file system keeps no modes.
        (void)::fchmod(fd, mode);
    } else {
        // A folder that allows no new file: rewrite a writable file in place.
        if (!exists || !S_ISREG(old.st_mode) || (errno != EACCES && errno != EPERM))
            return fail();
        fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return fail();
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int fdopen_error = errno;
        ::close(fd);
        errno = fdopen_error;
        return fail();
    }
    return true;
}

bool FileReplacement::write(const void* bytes, std::size_t size) {
    if (failed_ || file_ == nullptr) return false;
    errno = 0;
    if (step_fails() || std::fwrite(bytes, 1, size, file_) != size) return fail();
    written_ += size;
    return true;
}

bool FileReplacement::commit() {
    if (failed_ || file_ == nullptr) return false;
    errno = 0;
    const int fd = ::fileno(file_);
    if (step_fails() || std::fflush(file_) != 0) return fail();
    if (temp_.empty() && (step_fails() || ::ftruncate(fd, static_cast<off_t>(written_)) != 0))
        return fail();
    if (step_fails() || ::fsync(fd) != 0) return fail();
    const bool close_failed = step_fails();
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0 || close_failed) return fail();
    if (temp_.empty()) return true;
    if (step_fails() || std::rename(temp_.c_str(), target_.c_str()) != 0) return fail();
    temp_.clear();
    sync_folder(folder_of(target_));
    return true;
}

}  // namespace store_detail

}  // namespace chronomap
