// Reading and writing a descriptor whole: the loops over short transfers and
// EINTR, in one place.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "posix/descriptor.h"

namespace chronomap::posix {

struct [[nodiscard]] Transfer {
    std::size_t size = 0;  // bytes moved before the end, or before an error
    int error = 0;         // errno of the call that failed; 0 otherwise

    [[nodiscard]] bool ok() const noexcept { return error == 0; }
};

// Reads until size bytes, the end of the file or an error: fewer than size
// with no error means the file ended.
Transfer read_all(int fd, void* bytes, std::size_t size);
// The same from offset at, leaving the file offset as it was.
Transfer read_all_at(int fd, void* bytes, std::size_t size, off_t at);
// Every byte or an error; a write that moves nothing counts as ENOSPC.
Transfer write_all(int fd, const void* bytes, std::size_t size);
Transfer write_all_at(int fd, const void* bytes, std::size_t size, off_t at);

// A pipe's two ends; neither is open when pipe2 fails (errno says why).
struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};
[[nodiscard]] Pipe make_pipe(int flags);

}  // namespace chronomap::posix
