// A regular file's first bytes mapped privately, guarded against the file
// being cut short by another program while the mapping lives: a page past the
// cut reads zeros, where an unguarded mapping would end the process with
// SIGBUS. For a short-lived reader only: a long-lived one reads the file.
#pragma once

#include <cstddef>
#include <optional>

namespace chronomap::posix {

class MappedFile {
public:
    // The first size bytes of the regular file open on fd, readable and
    // writable in memory (copy on write: the file never changes), or nothing
    // for a size of 0, a failed mmap, or too many live mappings: the caller
    // then reads the file as it would have. fd may be closed afterwards.
    [[nodiscard]] static std::optional<MappedFile> map(int fd, std::size_t size);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    [[nodiscard]] unsigned char* bytes() const noexcept { return bytes_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    // Another program cut the file short and a page past the cut was touched:
    // from that page on, the mapping holds zeros rather than the file's bytes.
    [[nodiscard]] bool cut() const noexcept;
    // The file was written to since it was mapped (its change time moved):
    // pages not yet read may hold its new bytes. One put in its place by a
    // rename leaves this one as it was.
    [[nodiscard]] bool changed() const noexcept;

private:
    MappedFile(unsigned char* bytes, std::size_t size, int slot) noexcept
        : bytes_(bytes), size_(size), slot_(slot) {}
    void release() noexcept;

    unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
    int slot_ = -1;  // in the guard's table; -1 once moved from
};

// Whether the file of any mapping still held was written to since it was
// mapped (MappedFile::changed), for a caller that holds it only through the
// records it gave.
[[nodiscard]] bool any_held_mapping_changed() noexcept;

// Whether any mapping of this process was ever cut, for a caller that no
// longer holds it (its records were freed) and still has to say so.
[[nodiscard]] bool any_mapping_was_cut() noexcept;

}  // namespace chronomap::posix
