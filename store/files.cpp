#include "store/files.h"

#include <sys/stat.h>

#include <algorithm>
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

// Closes on every path out of a loader.
struct ReadFile {
    std::FILE* f;
    explicit ReadFile(const char* path) : f(path != nullptr ? std::fopen(path, "rb") : nullptr) {}
    ~ReadFile() {
        if (f != nullptr) std::fclose(f);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    std::int64_t size() const {
        struct stat st;
        if (::fstat(::fileno(f), &st) != 0) return 0;
        return static_cast<std::int64_t>(st.st_size);
    }
    bool read_record(Location& r) const { return std::fread(&r, 1, sizeof r, f) == sizeof r; }
};

}  // namespace

int load_locations(LocationSink& list, Settings& settings, Location*& local,
                   const Location& default_local, const char* path) {
    settings = Settings{};
    free_record(local);
    local = nullptr;

    ReadFile file(path);
    bool out_of_memory = false;
    if (file.f != nullptr) {
        std::int64_t count = (file.size() - kSettingsSize) / kRecordSize;
        count = std::clamp<std::int64_t>(count, 0, INT_MAX);

        unsigned char head[kSettingsSize] = {};
        const std::size_t got = std::fread(head, 1, sizeof head, file.f);
        std::memcpy(&settings, head, got);  // a short file sets only what it has

        std::vector<Location*> records;
        Location* found = nullptr;
        try {
            records.reserve(static_cast<std::size_t>(std::min(count, kInitialReserve)));
            for (std::int64_t k = 0; k < count; ++k) {
                Location* r = allocate_record();
                if (r == nullptr) {
                    out_of_memory = true;
                    break;
                }
                // A file cut short while it is read ends the list there.
                if (!file.read_record(*r)) {
                    free_record(r);
                    break;
                }
                if (r->is_local != 0) {
                    free_record(found);  // the last Local record of the file wins
                    found = r;
                    continue;
                }
                try {
                    records.push_back(r);
                } catch (const std::bad_alloc&) {
                    free_record(r);
                    throw;
                }
            }
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
        // Whatever was read before memory ran out stays in the list.
        const std::size_t expected = static_cast<std::size_t>(list.count()) + records.size();
        list.add_all(records);
        if (static_cast<std::size_t>(list.count()) != expected) out_of_memory = true;
        local = found;
    }
    if (out_of_memory) return -1;

    if (local == nullptr) {
        local = allocate_record();
        if (local == nullptr) return -1;
        *local = default_local;
    }
    return 0;
}

int load_predefined(PredefinedTable& table, const char* path) {
    free_predefined(table);
    ReadFile file(path);
    if (file.f == nullptr) return 0;

    const std::int64_t n = std::min<std::int64_t>(file.size() / kRecordSize, kMaxPredefined);
    if (n <= 0) return 0;  // no whole record: an empty table
    table.records = allocate_records(static_cast<std::size_t>(n));
    if (table.records == nullptr) return -1;
    std::int64_t read = 0;
    while (read < n) {
        Location r;
        if (!file.read_record(r)) break;
        table.records[read++] = r;
    }
    table.count = static_cast<std::int16_t>(read);
    return 0;
}

void free_predefined(PredefinedTable& table) {
    free_records(table.records);
    table.records = nullptr;
    table.count = 0;
}

int save_locations(const LocationSink& list, const Settings& settings, const Location* local,
                   const char* path) {
    store_detail::FileReplacement out(path);
    if (!out.open()) return -1;
    if (!out.write(&settings, sizeof settings)) return -1;
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        const Location* r = list.at(i);
        if (r == nullptr || !out.write(r, sizeof *r)) return -1;
    }
    if (local != nullptr && !out.write(local, sizeof *local)) return -1;
    return out.commit() ? 0 : -1;
}

int write_predefined(const Location* records, int count, const char* path) {
    if (count < 0 || (count > 0 && records == nullptr)) return -1;
    store_detail::FileReplacement out(path);
    if (!out.open()) return -1;
    for (int i = 0; i < count; ++i)
        if (!out.write(&records[i], sizeof records[i])) return -1;
    const std::int32_t trailer = count;  // little-endian, as the host
    if (!out.write(&trailer, sizeof trailer)) return -1;
    return out.commit() ? 0 : -1;
}

}  // namespace chronomap
