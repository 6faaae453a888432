#include "store/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "posix/data_file.h"
#include "posix/io.h"
#include "posix/user_folder.h"
#include "store/replace_file.h"

namespace chronomap {

namespace store_detail {

namespace {

constexpr std::string_view kMagic = "chronomap journal 1\n";
// A journal holds one data file, which is never larger than this.
constexpr std::uint64_t kMaxJournalSize = kMaxLocationsFileSize + 64 * 1024;

void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool take_u64(std::string_view& in, std::uint64_t& v) {
    if (in.size() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    in.remove_prefix(8);
    return true;
}

bool take_bytes(std::string_view& in, std::uint64_t size, std::string& out) {
    if (in.size() < size) return false;
    out.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

bool make_folders(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    const std::string parent = folder_of(folder);
    if (parent != folder && !make_folders(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string absolute_path(const std::string& path) {
    char* folder = ::realpath(folder_of(path).c_str(), nullptr);
    if (folder == nullptr) return path;
    std::string absolute = folder;
    std::free(folder);
    return (absolute == "/" ? "" : absolute) + "/" + base_of(path);
}

std::string journal_folder() { return posix::chronomap_folder("XDG_STATE_HOME", ".local/state"); }

JournalNames journal_names(const std::string& folder, const std::string& target) {
    const std::string path = absolute_path(target);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(checksum(path)));
    const std::string stem = folder + "/" + base_of(path) + "-" + hash;
    return {stem + ".journal", stem + ".old"};
}

std::uint64_t checksum(std::string_view bytes) noexcept {
    // FNV-1a: a torn or garbled copy is told from a whole one; no adversary.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string encode_journal(std::string_view target, std::string_view old_bytes,
                           std::uint64_t new_size, std::uint64_t new_checksum) {
    std::string out(kMagic);
    put_u64(out, target.size());
    out += target;
    put_u64(out, old_bytes.size());
    put_u64(out, checksum(old_bytes));
    put_u64(out, new_size);
    put_u64(out, new_checksum);
    out += old_bytes;
    put_u64(out, checksum(out));
    return out;
}

std::optional<Journal> decode_journal(std::string_view bytes) {
    if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    std::string_view whole = bytes.substr(0, bytes.size() - 8);
    std::string_view tail = bytes.substr(bytes.size() - 8);
    std::uint64_t sum = 0;
    if (!take_u64(tail, sum) || sum != checksum(whole)) return std::nullopt;

    std::string_view in = whole.substr(kMagic.size());
    Journal journal;
    std::uint64_t length = 0, old_size = 0, old_sum = 0;
    if (!take_u64(in, length) || !take_bytes(in, length, journal.target) ||
        !take_u64(in, old_size) || !take_u64(in, old_sum) || !take_u64(in, journal.new_size) ||
        !take_u64(in, journal.new_checksum) || !take_bytes(in, old_size, journal.old_bytes) ||
        !in.empty() || checksum(journal.old_bytes) != old_sum)
        return std::nullopt;
    return journal;
}

bool publish(const std::string& path, std::string_view bytes) {
    if (!make_folders(folder_of(path))) return false;
    FileReplacement out(path.c_str(), FileReplacement::Kind::journal);
    if (!out.open(bytes.size()) || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
        errno = out.error();
        return false;
    }
    return true;
}

std::optional<Journal> read_journal(const std::string& path) {
    const posix::OpenedDataFile opened = posix::open_data_file(path.c_str());
    if (!opened.file.is_open() || static_cast<std::uint64_t>(opened.size) > kMaxJournalSize)
        return std::nullopt;
    std::string bytes;
    try {
        bytes.resize(static_cast<std::size_t>(opened.size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const posix::Transfer got = posix::read_all(opened.file.get(), bytes.data(), bytes.size());
    if (!got.ok() || got.size != bytes.size()) return std::nullopt;
    return decode_journal(bytes);
}

}  // namespace store_detail

namespace {

// The file's bytes now; nothing when it cannot be read whole (or is too
// large to be either copy).
std::optional<std::string> current_bytes(const std::string& path) {
    const posix::OpenedDataFile opened = posix::open_data_file(path.c_str());
    if (!opened.file.is_open() || opened.size > kMaxLocationsFileSize) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(opened.size), '\0');
    const posix::Transfer got = posix::read_all(opened.file.get(), bytes.data(), bytes.size());
    if (!got.ok() || got.size != bytes.size()) return std::nullopt;
    return bytes;
}

}  // namespace

namespace store_detail {

InterruptedSave settle_journal(const std::string& target, const JournalNames& names) {
    InterruptedSave result;
    // A torn journal was never published, and the file was not touched.
    const std::optional<Journal> journal = read_journal(names.journal);
    if (!journal || journal->target != absolute_path(target)) return result;

    // Written again even when they are already there: what a read shows may
    // be pages a failed fsync left in memory only.
    const std::optional<std::string> now = current_bytes(target);
    const bool new_whole = now && now->size() == journal->new_size &&
                           checksum(*now) == journal->new_checksum;
    const auto put = [&target](std::string_view bytes) {
        errno = 0;
        const posix::Descriptor file(::open(
            target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
        struct stat st;
        if (!file.is_open() || ::fstat(file.get(), &st) != 0) return false;
        if (!S_ISREG(st.st_mode)) {
            errno = ENOTSUP;
            return false;
        }
        return rewrite_whole(file.get(), bytes);
    };
    if (new_whole && put(*now)) {
        result.outcome = InterruptedSave::Outcome::completed;
    } else if (put(journal->old_bytes)) {
        result.outcome = InterruptedSave::Outcome::restored;
    } else {
        result.outcome = InterruptedSave::Outcome::kept;
        result.error = errno != 0 ? errno : EIO;
        result.old_file_kept = names.journal;
        return result;
    }
    ::unlink(names.journal.c_str());
    return result;
}

}  // namespace store_detail

InterruptedSave recover_interrupted_save(const char* path) {
    using namespace store_detail;
    if (path == nullptr) return {};
    const std::string folder = journal_folder();
    const std::string target = save_target(path);
    if (folder.empty() || target.empty()) return {};
    const JournalNames names = journal_names(folder, target);
    // What a journal's writing killed before its rename left.
    remove_leftover_temporaries(names.journal.c_str());
    remove_leftover_temporaries(names.kept.c_str());
    InterruptedSave result = settle_journal(target, names);
    // A plain copy the user can put back by hand stands in for the journal;
    // without one the journal stays, and the next start tries again.
    if (result.outcome == InterruptedSave::Outcome::kept) {
        std::optional<Journal> journal = read_journal(names.journal);
        if (journal && publish(names.kept, journal->old_bytes)) {
            ::unlink(names.journal.c_str());
            result.old_file_kept = names.kept;
        }
    }
    return result;
}

}  // namespace chronomap
