// Opening a data file the program reads (its places, the zone data) so that
// nothing can block start-up: a FIFO or a device named like one is refused,
// never waited on.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "posix/descriptor.h"

namespace chronomap::posix {

struct OpenedDataFile {
    Descriptor file;    // open only for a regular file
    int error = 0;      // errno of a failed open or fstat; 0 otherwise
    mode_t mode = 0;    // what the name holds, once fstat has told
    std::int64_t size = 0;
    // What tells this file from one put in its place or changed since.
    std::uint64_t device = 0, inode = 0;
    std::int64_t modified_s = 0, modified_ns = 0;

    [[nodiscard]] bool absent() const noexcept;
    // The name holds something else than a regular file (error is 0 then).
    [[nodiscard]] bool not_regular() const noexcept;
};

// O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, then fstat: a regular file only.
[[nodiscard]] OpenedDataFile open_data_file(const char* path);

}  // namespace chronomap::posix
