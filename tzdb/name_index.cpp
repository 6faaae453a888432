#include "tzdb/name_index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "posix/data_file.h"
#include "text/fold.h"

#ifndef CHRONOMAP_SOURCE_DATA
#define CHRONOMAP_SOURCE_DATA ""
#endif

namespace chronomap::tzdb {

// Layout, little-endian 32-bit words:
//   "CZNX", version 3, entry count n, zone count z, listed entry count l,
//   sample count s; z zones sorted by name: (text offset, length); s samples
//   of the entries after the listed ones, every kSampleEvery-th: its key's
//   first 16 bytes, padded with NULs; n entries: (key offset, key length,
//   zone number), the first l and the rest each sorted by key bytes; then the
//   texts, keys in entry order. Offsets count from the file's start.
// A name outside the listed ones is found in a few pages: the samples, which
// lie near the header, then kSampleEvery entries and their keys.
namespace {

constexpr char kMagic[4] = {'C', 'Z', 'N', 'X'};
constexpr std::uint32_t kVersion = 3;
constexpr std::size_t kHeaderWords = 6;
constexpr std::size_t kSampleEvery = 64;
constexpr std::size_t kSampleBytes = 16;
// A list of every place on earth is well under this.
constexpr std::int64_t kMaxIndexSize = 64 << 20;

std::uint32_t word(std::string_view bytes, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// The first index of [from, to) where below no longer holds; it holds for a
// first part of the range only.
template <typename Below>
std::size_t partition_at(std::size_t from, std::size_t to, Below below) {
    while (from < to) {
        const std::size_t middle = from + (to - from) / 2;
        if (below(middle)) from = middle + 1;
        else to = middle;
    }
    return from;
}

void put(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

}  // namespace

std::string name_index_bytes(std::vector<NamedZone> listed, std::vector<NamedZone> more) {
    // The first given of a key wins; the listed names are a section of their
    // own, looked in first, so that their lookups touch a small part of the file.
    std::map<std::string, std::string> first, second;
    for (const NamedZone& named : listed) {
        std::string key = text::fold(named.name);
        if (!key.empty()) first.emplace(std::move(key), named.zone);
    }
    for (const NamedZone& named : more) {
        std::string key = text::fold(named.name);
        if (!key.empty() && first.find(key) == first.end()) second.emplace(std::move(key), named.zone);
    }
    std::map<std::string, std::uint32_t> zone_numbers;
    for (const auto* section : {&first, &second})
        for (const auto& [key, zone] : *section) zone_numbers.emplace(zone, 0);
    std::uint32_t number = 0;
    for (auto& [zone, n] : zone_numbers) n = number++;

    const std::size_t count = first.size() + second.size();
    const std::size_t samples = (second.size() + kSampleEvery - 1) / kSampleEvery;
    const std::size_t tables =
        4 * (kHeaderWords + 2 * zone_numbers.size() + 3 * count) + kSampleBytes * samples;
    std::string texts, out;
    out.append(kMagic, 4);
    put(out, kVersion);
    put(out, static_cast<std::uint32_t>(count));
    put(out, static_cast<std::uint32_t>(zone_numbers.size()));
    put(out, static_cast<std::uint32_t>(first.size()));
    put(out, static_cast<std::uint32_t>(samples));
    for (const auto& [zone, n] : zone_numbers) {
        put(out, static_cast<std::uint32_t>(tables + texts.size()));
        put(out, static_cast<std::uint32_t>(zone.size()));
        texts += zone;
    }
    std::size_t k = 0;
    for (const auto& [key, zone] : second) {
        if (k++ % kSampleEvery != 0) continue;
        std::string sample = key.substr(0, kSampleBytes);
        sample.resize(kSampleBytes, '\0');
        out += sample;
    }
    for (const auto* section : {&first, &second})
        for (const auto& [key, zone] : *section) {
            put(out, static_cast<std::uint32_t>(tables + texts.size()));
            put(out, static_cast<std::uint32_t>(key.size()));
            put(out, zone_numbers[zone]);
            texts += key;
        }
    return out + texts;
}

bool write_name_index(const std::string& path, std::vector<NamedZone> listed,
                      std::vector<NamedZone> more) {
    const std::string bytes = name_index_bytes(std::move(listed), std::move(more));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

std::unique_ptr<NameIndex> NameIndex::over(std::string_view bytes) {
    if (bytes.size() < 4 * kHeaderWords || std::memcmp(bytes.data(), kMagic, 4) != 0 ||
        word(bytes, 4) != kVersion)
        return nullptr;
    const std::uint64_t count = word(bytes, 8), zones = word(bytes, 12), samples = word(bytes, 20);
    const std::uint64_t tables = 4 * (kHeaderWords + 2 * zones + 3 * count) + kSampleBytes * samples;
    if (tables > bytes.size()) return nullptr;
    // Texts and zone numbers are checked as they are read, so that opening
    // a large index touches its header alone.
    std::unique_ptr<NameIndex> index(new NameIndex);
    index->bytes_ = bytes;
    index->count_ = count;
    index->zones_ = zones;
    index->first_ = std::min<std::uint64_t>(word(bytes, 16), count);
    index->samples_ = samples;
    return index;
}

std::unique_ptr<NameIndex> NameIndex::open(const std::string& path) {
    const posix::OpenedDataFile opened = posix::open_data_file(path.c_str());
    if (!opened.file.is_open() || opened.size <= 0 || opened.size > kMaxIndexSize) return nullptr;
    const auto size = static_cast<std::size_t>(opened.size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, opened.file.get(), 0);
    if (mapped == MAP_FAILED) return nullptr;
    std::unique_ptr<NameIndex> index = over(std::string_view(static_cast<const char*>(mapped), size));
    if (!index) {
        ::munmap(mapped, size);
        return nullptr;
    }
    index->mapped_ = mapped;
    index->mapped_size_ = size;
    index->file_stamp_ = "file:" + posix::file_stamp(opened.info);
    return index;
}

std::unique_ptr<NameIndex> NameIndex::open_when_asked(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return nullptr;
    std::unique_ptr<NameIndex> index(new NameIndex);
    index->file_stamp_ = "file:" + posix::file_stamp(info);
    index->pending_path_ = path;
    return index;
}

void NameIndex::settle() const {
    const std::string path = std::move(pending_path_);
    pending_path_.clear();
    const std::unique_ptr<NameIndex> opened = open(path);
    // What was kept from the index looked at holds for that one alone.
    if (!opened || opened->file_stamp_ != file_stamp_) return;
    bytes_ = opened->bytes_;
    mapped_ = std::exchange(opened->mapped_, nullptr);
    mapped_size_ = opened->mapped_size_;
    count_ = opened->count_;
    zones_ = opened->zones_;
    first_ = opened->first_;
    samples_ = opened->samples_;
}

std::string NameIndex::stamp() const {
    if (!file_stamp_.empty()) return file_stamp_;
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char byte : bytes_) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
    return "bytes:" + std::to_string(bytes_.size()) + ":" + std::to_string(hash);
}

NameIndex::~NameIndex() {
    if (mapped_ != nullptr) ::munmap(mapped_, mapped_size_);
}

// A text of the file, or nothing where its offset and size leave the file.
std::string_view NameIndex::text_at(std::size_t at) const {
    const std::uint64_t from = word(bytes_, at), size = word(bytes_, at + 4);
    return from + size <= bytes_.size() ? bytes_.substr(from, size) : std::string_view{};
}

std::size_t NameIndex::entry_at(std::size_t i) const {
    return 4 * (kHeaderWords + 2 * zones_ + 3 * i) + kSampleBytes * samples_;
}

std::string_view NameIndex::key(std::size_t i) const { return text_at(entry_at(i)); }

std::size_t NameIndex::entry_zone(std::size_t i) const {
    const std::size_t zone = word(bytes_, entry_at(i) + 8);
    return zone < zones_ ? zone : kNoZone;
}

std::pair<std::size_t, std::size_t> NameIndex::sampled_range(std::string_view key) const {
    char padded[kSampleBytes] = {};
    std::memcpy(padded, key.data(), std::min(key.size(), kSampleBytes));
    const char* const samples = bytes_.data() + 4 * (kHeaderWords + 2 * zones_);
    auto compare = [&](std::size_t k) { return std::memcmp(samples + k * kSampleBytes, padded, kSampleBytes); };
    // The samples below the key's prefix are below the key, those above it
    // above; a sample of the same prefix may be either.
    const std::size_t low = partition_at(0, samples_, [&](std::size_t k) { return compare(k) < 0; });
    std::size_t above = low;
    while (above < samples_ && compare(above) == 0) ++above;
    const std::size_t from = first_ + (low == 0 ? 0 : (low - 1) * kSampleEvery);
    const std::size_t to = above == samples_ ? count_ : first_ + above * kSampleEvery;
    return {std::min(from, count_), std::min(std::max(to, from), count_)};
}

std::string_view NameIndex::zone_name(std::size_t number) const {
    settled();
    if (number >= zones_) return {};
    return text_at(4 * (kHeaderWords + 2 * number));
}

std::size_t NameIndex::zone_number(std::string_view zone) const {
    settled();
    const std::size_t low = partition_at(0, zones_, [&](std::size_t i) { return zone_name(i) < zone; });
    return low < zones_ && zone_name(low) == zone ? low : kNoZone;
}

std::size_t NameIndex::zone_number_of(std::string_view name) const {
    settled();
    // Where the last lookup ended in each part: a list is kept in name order,
    // so the next name is mostly a few entries on.
    thread_local std::size_t hint[2] = {0, 0};
    // A record's name is short; a longer text is folded on the heap.
    char folded[128];
    std::string longer;
    char* buffer = folded;
    if (2 * name.size() > sizeof folded) {
        longer.resize(2 * name.size());
        buffer = longer.data();
    }
    const std::string_view key(buffer, text::fold_into(buffer, name));
    if (key.empty()) return kNoZone;
    for (int p = 0; p < 2; ++p) {
        // The samples only when the listed names do not hold it.
        const auto [from, to] = p == 0            ? std::pair{std::size_t{0}, first_}
                                : samples_ > 0    ? sampled_range(key)
                                                  : std::pair{first_, count_};
        if (from == to) continue;
        // Steps doubling away from the hint bound the key's place, then halving finds it.
        auto below = [&](std::size_t i) { return this->key(i) < key; };
        const std::size_t at = std::clamp(hint[p], from, to - 1);
        std::size_t low = at + 1, high = at, step = 1;
        if (below(at)) {
            for (; at + step < to && below(at + step); step *= 2) low = at + step + 1;
            high = std::min(at + step, to);
        } else {
            for (; at >= from + step && !below(at - step); step *= 2) high = at - step;
            low = at >= from + step ? at - step + 1 : from;
        }
        low = partition_at(low, high, below);
        hint[p] = std::min(low, to - 1);
        if (low < to && this->key(low) == key) return entry_zone(low);
    }
    return kNoZone;
}

std::string_view NameIndex::zone_of(std::string_view name) const {
    settled();
    return zone_name(zone_number_of(name));
}

std::string default_name_index_path() {
    if (::access(kNameIndexFile, F_OK) == 0) return kNameIndexFile;
    // A program run from its build folder takes the source tree's.
    const std::string source = std::string(CHRONOMAP_SOURCE_DATA) + "/" + kNameIndexFile;
    if (*CHRONOMAP_SOURCE_DATA != '\0' && ::access(source.c_str(), F_OK) == 0) return source;
    // Installed under any prefix: share/chronomap beside the program's bin/.
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        std::string path(exe, static_cast<std::size_t>(length));
        path.erase(path.find_last_of('/') + 1);
        path += std::string("../share/chronomap/") + kNameIndexFile;
        return path;
    }
    return {};
}

}  // namespace chronomap::tzdb
