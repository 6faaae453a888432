// Writes a file whole and puts it in place only when every byte got there.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "posix/descriptor.h"

namespace chronomap::store_detail {

// A new file beside the target (the target of a symbolic link when the path is
// one), given the old file's owner, group, permission bits and extended
// attributes, renamed over it on commit. When the folder allows no new file
// but the file is writable, or the file has other hard links, the file is
// rewritten in place instead, behind a rollback journal. Only a regular file
// is ever replaced. Anything not committed is removed.
class FileReplacement {
public:
    enum class Kind {
        data,     // a data file of the user's
        journal,  // a journal: never in place, and only whole once its folder is synced
    };
    explicit FileReplacement(const char* path, Kind kind = Kind::data);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // For a file of exactly size bytes.
    [[nodiscard]] bool open(std::size_t size);
    [[nodiscard]] bool write(const void* bytes, std::size_t size);
    // Flush, fsync, close and rename (or truncate, in place).
    [[nodiscard]] bool commit();
    // The errno of the step that failed; 0 while nothing has.
    [[nodiscard]] int error() const noexcept { return error_; }
    // Gives up: the new file is removed, or the old bytes are put back.
    void abandon();
    // Rewriting in place failed and the old bytes could not be put back.
    [[nodiscard]] bool file_damaged() const noexcept { return damaged_; }
    // Where the old bytes are kept then (or the journal that stopped a save).
    [[nodiscard]] const std::string& old_file_kept() const noexcept { return kept_; }

private:
    [[nodiscard]] bool open_in_place(const struct stat& old);
    [[nodiscard]] bool commit_in_place();
    [[nodiscard]] bool flush();
    // Keeps errno (EIO when the step left none) and abandons; always false.
    bool fail();
    void put_back_old_bytes();

    Kind kind_;
    std::string path_;
    std::string target_;
    std::string temp_;  // empty when rewriting in place
    posix::Descriptor fd_;
    std::size_t size_ = 0;     // what the new file will hold
    std::size_t written_ = 0;  // handed to write() so far
    // In place: the file as it was and as it will be, its journal, and
    // whether the file has been touched yet.
    std::string old_bytes_;
    std::string new_bytes_;
    std::string journal_;  // empty until published, and again once removed
    std::string kept_;
    bool in_place_ = false;
    bool touched_ = false;
    bool failed_ = false;
    bool damaged_ = false;
    int error_ = 0;
    std::size_t buffered_ = 0;
    unsigned char buffer_[32 * 1024];
};

// What path names the folder and the last part of.
[[nodiscard]] std::string folder_of(const std::string& path);
[[nodiscard]] std::string base_of(const std::string& path);

// The name a save gives its temporary file beside target (without the
// random part): ".<base>.tmp-".
[[nodiscard]] std::string temporary_prefix(const std::string& target);
// Writes bytes whole over the open file fd from offset 0, cuts it to their
// length and syncs it. False with errno set.
[[nodiscard]] bool rewrite_whole(int fd, std::string_view bytes);

// The file a save through path replaces: path, or the end of its chain of
// symbolic links. Empty (errno set) when the chain is endless.
[[nodiscard]] std::string save_target(const std::string& path);

}  // namespace chronomap::store_detail
