// Opening a data file the program reads (its places, the zone data) so that
// nothing can block start-up: a FIFO or a device named like one is refused,
// never waited on.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "posix/descriptor.h"

namespace chronomap::posix {

struct OpenedDataFile {
    Descriptor file;    // open only for a regular file
    int error = 0;      // errno of a failed open or fstat; 0 otherwise
    mode_t mode = 0;    // what the name holds, once fstat has told
    std::int64_t size = 0;
    struct stat info {};  // all fstat told of a regular file

    [[nodiscard]] bool absent() const noexcept;
    // The name holds something else than a regular file (error is 0 then).
    [[nodiscard]] bool not_regular() const noexcept;
};

// O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, then fstat: a regular file only.
[[nodiscard]] OpenedDataFile open_data_file(const char* path);

// What tells a file from one put in its place or changed since, as text: its
// device, inode, size and modification time ("2049:131:2298:1767225600.5").
[[nodiscard]] std::string file_stamp(const struct stat& info);

}  // namespace chronomap::posix
