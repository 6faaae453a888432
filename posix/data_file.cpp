#include "posix/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <iterator>

namespace chronomap::posix {

bool OpenedDataFile::absent() const noexcept { return error == ENOENT; }

bool OpenedDataFile::not_regular() const noexcept {
    return error == 0 && !file.is_open();
}

OpenedDataFile open_data_file(const char* path) {
    OpenedDataFile opened;
    Descriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.is_open()) {
        opened.error = errno;
        // A socket cannot be opened at all (ENXIO): say what it is instead.
        struct stat st {};
        if (opened.error == ENXIO && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
            opened.error = 0;
            opened.mode = st.st_mode;
        }
        return opened;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        opened.error = errno;
        return opened;
    }
    opened.mode = st.st_mode;
    if (!S_ISREG(st.st_mode)) return opened;
    opened.size = static_cast<std::int64_t>(st.st_size);
    opened.info = st;
    opened.file = std::move(fd);
    return opened;
}

std::string file_stamp(const struct stat& info) {
    // Written in place: a run of chronomap-list takes three stamps.
    char text[5 * 21];
    char* at = text;
    const auto put = [&](auto value, char after) {
        at = std::to_chars(at, std::end(text), value).ptr;
        if (after != '\0' && at != std::end(text)) *at++ = after;
    };
    put(info.st_dev, ':');
    put(info.st_ino, ':');
    put(info.st_size, ':');
    put(info.st_mtim.tv_sec, '.');
    put(info.st_mtim.tv_nsec, '\0');
    return std::string(text, at);
}

}  // namespace chronomap::posix
