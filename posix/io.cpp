#include "posix/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace chronomap::posix {

namespace {

// call(bytes_left, offset) is one read or write; retried on EINTR and after
// a short transfer.
template <typename Byte, typename Call>
Transfer transfer_all(Byte* bytes, std::size_t size, off_t at, bool writing, Call call) {
    Transfer done;
    while (done.size < size) {
        const ssize_t n = call(bytes + done.size, size - done.size, at + static_cast<off_t>(done.size));
        if (n < 0) {
            if (errno == EINTR) continue;
            done.error = errno != 0 ? errno : EIO;
            break;
        }
        if (n == 0) {
            if (writing) done.error = ENOSPC;
            break;
        }
        done.size += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

Transfer read_all(int fd, void* bytes, std::size_t size) {
    return transfer_all(static_cast<unsigned char*>(bytes), size, 0, false,
                        [fd](void* b, std::size_t n, off_t) { return ::read(fd, b, n); });
}

Transfer read_all_at(int fd, void* bytes, std::size_t size, off_t at) {
    return transfer_all(static_cast<unsigned char*>(bytes), size, at, false,
                        [fd](void* b, std::size_t n, off_t o) { return ::pread(fd, b, n, o); });
}

Transfer write_all(int fd, const void* bytes, std::size_t size) {
    return transfer_all(static_cast<const unsigned char*>(bytes), size, 0, true,
                        [fd](const void* b, std::size_t n, off_t) { return ::write(fd, b, n); });
}

Transfer write_all_at(int fd, const void* bytes, std::size_t size, off_t at) {
    return transfer_all(
        static_cast<const unsigned char*>(bytes), size, at, true,
        [fd](const void* b, std::size_t n, off_t o) { return ::pwrite(fd, b, n, o); });
}

Pipe make_pipe(int flags) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, flags) != 0) return {};
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

}  // namespace chronomap::posix
