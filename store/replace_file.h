// Writes a file whole and puts it in place only when every byte got there.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace chronomap::store_detail {

// A new file beside the target (the target of a symbolic link when the path is
// one), given the old file's permission bits, renamed over it on commit. When
// the folder allows no new file but the file is writable, the file is
// rewritten in place instead. Anything not committed is removed.
class FileReplacement {
public:
    explicit FileReplacement(const char* path);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    [[nodiscard]] bool open();
    [[nodiscard]] bool write(const void* bytes, std::size_t size);
    // Flush, fsync, close and rename (or truncate, in place).
    [[nodiscard]] bool commit();
    // The errno of the step that failed; 0 while nothing has.
    [[nodiscard]] int error() const noexcept { return error_; }

private:
    // Keeps errno (EIO when the step left none) and abandons; always false.
    bool fail();
    void abandon();

    std::string path_;
    std::string target_;
    std::string temp_;  // empty when rewriting in place
    std::FILE* file_ = nullptr;
    std::size_t written_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace chronomap::store_detail
