#include "store/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "store/replace_file.h"
#include "zone/alloc.h"

namespace chronomap {

namespace {

constexpr std::int64_t kRecordSize = sizeof(Location);
constexpr std::int64_t kSettingsSize = sizeof(Settings);
// Pointers set aside before reading; more are found room for as the file goes.
constexpr std::int64_t kInitialReserve = 1 << 16;

// Closes on every path out of a loader, and keeps why a read fell short.
class ReadFile {
public:
    explicit ReadFile(const char* path) {
        errno = 0;
        file_ = path != nullptr ? std::fopen(path, "rb") : nullptr;
        if (file_ == nullptr)
            result_ = errno == ENOENT || path == nullptr
                          ? LoadResult{LoadStatus::absent, 0}
                          : LoadResult{LoadStatus::not_read_whole, errno != 0 ? errno : EIO};
    }
    ~ReadFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    [[nodiscard]] bool is_open() const { return file_ != nullptr; }
    [[nodiscard]] std::int64_t size() {
        struct stat st;
        if (::fstat(::fileno(file_), &st) != 0) {
            fell_short();
            return 0;
        }
        return static_cast<std::int64_t>(st.st_size);
    }
    // The bytes read, at most size; fewer only at the end of the file or after an error.
    std::size_t read(void* bytes, std::size_t size) {
        errno = 0;
        const std::size_t got = std::fread(bytes, 1, size, file_);
        if (got < size && std::ferror(file_) != 0) fell_short();
        return got;
    }
    // A whole record, or false: the file ends (or fails) before one more.
    [[nodiscard]] bool read_record(Location& r) { return read(&r, sizeof r) == sizeof r; }

    // What reading came to so far.
    [[nodiscard]] const LoadResult& result() const { return result_; }

private:
    void fell_short() {
        if (result_.status == LoadStatus::read_whole)
            result_ = {LoadStatus::not_read_whole, errno != 0 ? errno : EIO};
    }

    std::FILE* file_ = nullptr;
    LoadResult result_;
};

constexpr LoadResult kOutOfMemory{LoadStatus::out_of_memory, ENOMEM};

}  // namespace

LoadResult load_locations(LocationSink& list, Settings& settings, RecordPtr& local,
                          const Location& default_local, const char* path) {
    return load_locations(list, settings, local, [&default_local] { return default_local; }, path);
}

LoadResult load_locations(LocationSink& list, Settings& settings, RecordPtr& local,
                          const std::function<Location()>& make_default_local, const char* path) {
    settings = Settings{};
    local.reset();

    ReadFile file(path);
    bool out_of_memory = false;
    if (file.is_open()) {
        std::int64_t count = (file.size() - kSettingsSize) / kRecordSize;
        count = std::clamp<std::int64_t>(count, 0, INT_MAX);

        unsigned char head[kSettingsSize] = {};
        const std::size_t got = file.read(head, sizeof head);
        std::memcpy(&settings, head, got);  // a short file sets only what it has

        std::vector<RecordPtr> records;
        RecordPtr found;
        try {
            records.reserve(static_cast<std::size_t>(std::min(count, kInitialReserve)));
            for (std::int64_t k = 0; k < count; ++k) {
                RecordPtr record = allocate_record();
                if (record == nullptr) {
                    out_of_memory = true;
                    break;
                }
                // A file cut short while it is read ends the list there.
                if (!file.read_record(*record)) break;
                if (record->is_local != 0) {
                    found = std::move(record);  // the last Local record of the file wins
                    continue;
                }
                records.push_back(std::move(record));
            }
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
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
    ReadFile file(path);
    if (!file.is_open()) return file.result();

    const std::int64_t n = std::min<std::int64_t>(file.size() / kRecordSize, kMaxPredefined);
    if (n <= 0) return file.result();  // no whole record: an empty table
    RecordBlock records = allocate_records(static_cast<std::size_t>(n));
    if (records == nullptr) return kOutOfMemory;
    int read = 0;
    while (read < n && file.read_record(records[read])) ++read;
    table = PredefinedTable(std::move(records), read);
    return file.result();
}

SaveResult save_locations(const LocationSink& list, const Settings& settings,
                          const Location* local, const char* path) {
    store_detail::FileReplacement out(path);
    const auto failed = [&out] { return SaveResult{out.error()}; };
    if (!out.open() || !out.write(&settings, sizeof settings)) return failed();
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        const Location* r = list.at(i);
        if (r == nullptr) return SaveResult{EINVAL};
        if (!out.write(r, sizeof *r)) return failed();
    }
    if (local != nullptr && !out.write(local, sizeof *local)) return failed();
    return out.commit() ? SaveResult{} : failed();
}

SaveResult write_predefined(const Location* records, int count, const char* path) {
    if (count < 0 || (count > 0 && records == nullptr)) return SaveResult{EINVAL};
    store_detail::FileReplacement out(path);
    const auto failed = [&out] { return SaveResult{out.error()}; };
    if (!out.open()) return failed();
    for (int i = 0; i < count; ++i)
        if (!out.write(&records[i], sizeof records[i])) return failed();
    const std::int32_t trailer = count;  // little-endian, as the host
    if (!out.write(&trailer, sizeof trailer)) return failed();
    return out.commit() ? SaveResult{} : failed();
}

}  // namespace chronomap
