#include "store/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "posix/data_file.h"
#include "posix/io.h"
#include "posix/mapped_file.h"
#include "store/read_testing.h"
#include "store/replace_file.h"
#include "zone/alloc.h"

namespace chronomap {

namespace {

constexpr std::int64_t kRecordSize = sizeof(Location);
constexpr std::int64_t kSettingsSize = sizeof(Settings);
// Pointers set aside before reading; more are found room for as the file goes.
constexpr std::int64_t kInitialReserve = 1 << 16;
constexpr std::size_t kReadChunk = 32 * 1024;

long read_count = 0;
long read_fails_at = 0;

posix::Transfer read_some(int fd, void* bytes, std::size_t size) {
    ++read_count;
    if (read_fails_at > 0 && read_count == read_fails_at) return {0, EIO};
    return posix::read_all(fd, bytes, size);
}

// What a name holds when it is no regular file, for a reader to be told.
LoadResult not_a_regular_file(mode_t mode) {
    if (S_ISDIR(mode)) return {LoadStatus::not_read_whole, EISDIR, nullptr};
    const char* what = S_ISFIFO(mode)                    ? "Is a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "Is a device"
                       : S_ISSOCK(mode)                  ? "Is a socket"
                                                         : "Is not a regular file";
    return {LoadStatus::not_read_whole, ENOTSUP, what};
}

// A data file opened so that nothing can block (a FIFO, a device), read in
// chunks; closes on every path out of a loader, and keeps why a read fell short.
class ReadFile {
public:
    // A file above max_size is refused before anything is read.
    ReadFile(const char* path, std::int64_t max_size) {
        if (path == nullptr) {
            result_ = {LoadStatus::absent, 0, nullptr};
            return;
        }
        posix::OpenedDataFile opened = posix::open_data_file(path);
        if (opened.absent()) {
            result_ = {LoadStatus::absent, 0, nullptr};
        } else if (opened.error != 0) {
            result_ = {LoadStatus::not_read_whole, opened.error, nullptr};
        } else if (opened.not_regular()) {
            result_ = not_a_regular_file(opened.mode);
        } else if (opened.size > max_size) {
            // Refused before a byte is allocated: a sparse file of any size
            // takes no room on disk, but would all of memory.
            result_ = {LoadStatus::not_read_whole, EFBIG,
                       "Is larger than 64 MiB, far more than any list"};
        } else {
            size_ = opened.size;
            fd_ = std::move(opened.file);
        }
    }

    [[nodiscard]] bool is_open() const { return fd_.is_open(); }
    [[nodiscard]] int fd() const { return fd_.get(); }
    [[nodiscard]] std::int64_t size() const { return size_; }

    // The bytes read into bytes, at most size, a chunk a read; fewer only at
    // the end of the file or after an error.
    std::size_t read(void* bytes, std::size_t size) {
        auto* out = static_cast<unsigned char*>(bytes);
        std::size_t done = 0;
        while (done < size && !at_end_) {
            const std::size_t want = std::min(size - done, kReadChunk);
            const posix::Transfer got = read_some(fd_.get(), out + done, want);
            // A file that grows shorter while it is read ends there.
            if (got.size < want) at_end_ = true;
            if (!got.ok()) result_ = {LoadStatus::not_read_whole, got.error, nullptr};
            done += got.size;
        }
        return done;
    }

    // What reading came to so far.
    [[nodiscard]] const LoadResult& result() const { return result_; }

private:
    posix::Descriptor fd_;
    std::int64_t size_ = 0;
    bool at_end_ = false;
    LoadResult result_;
};

constexpr LoadResult kOutOfMemory{LoadStatus::out_of_memory, ENOMEM};

// A file's records in a run, after its settings bytes.
struct FileRecords {
    RecordRun run;
    std::size_t got = 0;                         // the bytes there, settings included
    const posix::MappedFile* mapping = nullptr;  // the run's storage, when mapped
};

struct MappedRecords final : RecordRun::Storage {
    explicit MappedRecords(posix::MappedFile mapped) : file(std::move(mapped)) {}
    posix::MappedFile file;
};

// A page-aligned mapping keeps the records after the settings aligned.
static_assert(kSettingsSize % alignof(Location) == 0);

// The file's whole records (a partial last one is never looked at) from a
// mapping, and its settings; no run when it cannot be mapped.
FileRecords map_records(const ReadFile& file, std::size_t count, Settings& settings) {
    const auto size = static_cast<std::size_t>(
        std::min<std::int64_t>(file.size(), kSettingsSize + static_cast<std::int64_t>(count) * kRecordSize));
    std::optional<posix::MappedFile> mapped = posix::MappedFile::map(file.fd(), size);
    if (!mapped) return {};
    std::unique_ptr<MappedRecords> storage(new (std::nothrow) MappedRecords(std::move(*mapped)));
    if (storage == nullptr) return {};
    FileRecords out;
    out.mapping = &storage->file;
    unsigned char* const bytes = storage->file.bytes();
    out.run = RecordRun::over(bytes, count, kSettingsSize, std::move(storage));
    if (!out.run.valid()) return {};
    out.got = std::min(size, kSettingsSize + out.run.size() * kRecordSize);
    std::memcpy(&settings, bytes, std::min<std::size_t>(size, kSettingsSize));
    return out;
}

// The same read into memory of the run's own.
FileRecords read_records(ReadFile& file, std::size_t count, Settings& settings) {
    FileRecords out;
    out.run = RecordRun::allocate(count, kSettingsSize);
    // Short of the records' room, the settings are still read.
    unsigned char head[kSettingsSize] = {};
    unsigned char* const bytes = out.run.valid() ? out.run.bytes() : head;
    out.got = file.read(bytes, kSettingsSize + out.run.size() * kRecordSize);
    std::memcpy(&settings, bytes, std::min<std::size_t>(out.got, kSettingsSize));  // a short file sets only what it has
    return out;
}

}  // namespace

namespace store_testing {

void fail_read_at(long k) {
    read_count = 0;
    read_fails_at = k;
}
long reads() { return read_count; }

}  // namespace store_testing

std::string SaveResult::reason() const {
    if (ok()) return {};
    std::string said = std::strerror(error);
    if (!old_file_kept.empty()) said += "; the old file is kept in " + old_file_kept;
    return said;
}

std::string LoadResult::reason() const {
    if (status != LoadStatus::not_read_whole) return {};
    return not_a_file != nullptr ? not_a_file : std::strerror(error);
}

LoadResult load_locations(LocationRecords& list, Settings& settings, RecordPtr& local,
                          const Location& default_local, const char* path, LoadBy by) {
    return load_locations(list, settings, local, [&default_local] { return default_local; }, path, by);
}

LoadResult load_locations(LocationRecords& list, Settings& settings, RecordPtr& local,
                          const std::function<Location()>& make_default_local, const char* path,
                          LoadBy by) {
    settings = Settings{};
    local.reset();

    ReadFile file(path, kMaxLocationsFileSize);
    bool out_of_memory = false;
    if (file.is_open()) {
        std::int64_t count = (file.size() - kSettingsSize) / kRecordSize;
        count = std::clamp<std::int64_t>(count, 0, INT_MAX);
        std::vector<RecordPtr> records;
        RecordPtr found;
        for (bool map = by == LoadBy::mapping;; map = false) {
            FileRecords from = map ? map_records(file, static_cast<std::size_t>(count), settings) : FileRecords{};
            if (!from.run.valid()) from = read_records(file, static_cast<std::size_t>(count), settings);
            RecordRun& run = from.run;
            // A test failing the k-th record gets those before; a file cut short
            // while it is read ends the list there.
            out_of_memory = run.size() < static_cast<std::size_t>(count);
            const std::size_t read = from.got > kSettingsSize ? (from.got - kSettingsSize) / kRecordSize : 0;
            try {
                records.reserve(std::min<std::size_t>(read, kInitialReserve));
                for (std::size_t k = 0; k < read; ++k) {
                    if (run[k].is_local != 0) {
                        found = run.take(k);  // the last Local record of the file wins
                        continue;
                    }
                    records.push_back(run.take(k));
                }
            } catch (const std::bad_alloc&) {
                out_of_memory = true;
            }
            // Zeros past a cut are no records: the file is read as it now is.
            if (from.mapping == nullptr || !from.mapping->cut()) break;
            records.clear();
            found.reset();
            settings = Settings{};
        }
        // Whatever was read before memory ran out stays in the list.
        const std::size_t expected = static_cast<std::size_t>(list.count()) + records.size();
        list.add_all(std::move(records));
        if (static_cast<std::size_t>(list.count()) != expected) out_of_memory = true;
        local = std::move(found);
    }
    if (out_of_memory) return kOutOfMemory;

    if (local == nullptr) {
        local = allocate_record();
        if (local == nullptr) return kOutOfMemory;
        *local = make_default_local();
    }
    return file.result();
}

LoadResult load_predefined(PredefinedTable& table, const char* path) {
    table = PredefinedTable();
    // Only its first records are read, however long it is.
    ReadFile file(path, INT64_MAX);
    if (!file.is_open()) return file.result();

    const std::int64_t n = std::min<std::int64_t>(file.size() / kRecordSize, kMaxPredefined);
    if (n <= 0) return file.result();  // no whole record: an empty table
    RecordBlock records = allocate_records(static_cast<std::size_t>(n));
    if (records == nullptr) return kOutOfMemory;
    const std::size_t got = file.read(records.get(), static_cast<std::size_t>(n) * sizeof(Location));
    const int read = static_cast<int>(got / sizeof(Location));
    // A file read in part is no table to offer.
    if (file.result().status == LoadStatus::read_whole)
        table = PredefinedTable(std::move(records), read);
    return file.result();
}

SaveResult save_locations(const LocationRecords& list, const Settings& settings,
                          const Location* local, const char* path) {
    store_detail::FileReplacement out(path);
    const auto failed = [&out] {
        return SaveResult{out.error(), out.file_damaged(), out.old_file_kept()};
    };
    const int n = std::max(list.count(), 0);
    const std::size_t size =
        sizeof settings + sizeof(Location) * (static_cast<std::size_t>(n) + (local != nullptr));
    if (!out.open(size) || !out.write(&settings, sizeof settings)) return failed();
    for (int i = 0; i < n; ++i) {
        const Location* r = list.at(i);
        if (r == nullptr) {
            out.abandon();
            return SaveResult{EINVAL, out.file_damaged(), out.old_file_kept()};
        }
        if (!out.write(r, sizeof *r)) return failed();
    }
    if (local != nullptr && !out.write(local, sizeof *local)) return failed();
    return out.commit() ? SaveResult{} : failed();
}

SaveResult write_predefined(const Location* records, int count, const char* path) {
    if (count < 0 || (count > 0 && records == nullptr)) return SaveResult{EINVAL};
    store_detail::FileReplacement out(path);
    const auto failed = [&out] {
        return SaveResult{out.error(), out.file_damaged(), out.old_file_kept()};
    };
    if (!out.open(sizeof(Location) * static_cast<std::size_t>(count) + sizeof(std::int32_t)))
        return failed();
    for (int i = 0; i < count; ++i)
        if (!out.write(&records[i], sizeof records[i])) return failed();
    const std::int32_t trailer = count;  // little-endian, as the host
    if (!out.write(&trailer, sizeof trailer)) return failed();
    return out.commit() ? SaveResult{} : failed();
}

}  // namespace chronomap
