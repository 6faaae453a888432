// The known places' names and the zone each stands for, as a small sorted
// file that is mapped, not read: looking a name up costs a few comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chronomap::tzdb {

struct NamedZone {
    std::string name;  // Windows-1252, as a record holds it
    std::string zone;  // "Europe/London"
};

// Writes the index of these names: each folded as the Location dialog matches
// names, sorted by that key; where one key names several zones, the first
// given wins, so give them in the order the dialog lists them. The listed
// names (the predefined places) are looked up first, the more (the
// gazetteer's) after. False with errno set when the file could not be written.
[[nodiscard]] bool write_name_index(const std::string& path, std::vector<NamedZone> listed,
                                    std::vector<NamedZone> more = {});

// The bytes write_name_index writes.
[[nodiscard]] std::string name_index_bytes(std::vector<NamedZone> listed,
                                           std::vector<NamedZone> more = {});

class NameIndex {
public:
    // nullptr when the file is absent, not a regular file, or no index (its
    // header and tables do not fit); a text or zone number out of bounds reads
    // as none, and keys out of order make lookups miss.
    [[nodiscard]] static std::unique_ptr<NameIndex> open(const std::string& path);
    // The same over bytes held elsewhere; they must outlive the index.
    [[nodiscard]] static std::unique_ptr<NameIndex> over(std::string_view bytes);
    // As open, but the file is only looked at now (for its stamp), and
    // mapped when first asked for anything else: a run that finds what it
    // needs kept elsewhere never maps it. Changed or gone by then, it reads
    // as an index of nothing. Null when there is no regular file. Not to be
    // shared between threads before its first use.
    [[nodiscard]] static std::unique_ptr<NameIndex> open_when_asked(const std::string& path);
    ~NameIndex();
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // The zone of a record's name (its bytes up to the NUL), matched as the
    // Location dialog matches; empty when the name is no known place.
    [[nodiscard]] std::string_view zone_of(std::string_view name) const;
    [[nodiscard]] std::size_t size() const { return settled().count_; }

    // The zones are numbered 0..zone_count()-1 in the order of their names.
    static constexpr std::size_t kNoZone = static_cast<std::size_t>(-1);
    [[nodiscard]] std::size_t zone_number_of(std::string_view name) const;  // kNoZone: none
    [[nodiscard]] std::size_t zone_count() const { return settled().zones_; }
    [[nodiscard]] std::string_view zone_name(std::size_t number) const;
    [[nodiscard]] std::size_t zone_number(std::string_view zone) const;  // kNoZone: none

    // What tells this index from another, for what is kept from it between
    // runs: the file's device, inode, size and time for an opened one, a
    // hash of the bytes for one over bytes.
    [[nodiscard]] std::string stamp() const;

private:
    NameIndex() = default;
    // Mapped, when open_when_asked left it to now.
    const NameIndex& settled() const {
        if (!pending_path_.empty()) settle();
        return *this;
    }
    void settle() const;
    [[nodiscard]] std::size_t entry_at(std::size_t i) const;
    [[nodiscard]] std::string_view key(std::size_t i) const;
    // The entries after the listed ones that may hold the key, from the samples.
    [[nodiscard]] std::pair<std::size_t, std::size_t> sampled_range(std::string_view key) const;
    [[nodiscard]] std::size_t entry_zone(std::size_t i) const;
    [[nodiscard]] std::string_view text_at(std::size_t at) const;

    // Mutable only for settle, which maps what open_when_asked looked at.
    mutable std::string_view bytes_;
    mutable void* mapped_ = nullptr;
    mutable std::size_t mapped_size_ = 0;
    mutable std::size_t count_ = 0;
    mutable std::size_t zones_ = 0;
    mutable std::size_t first_ = 0;  // the listed names' entries come first
    mutable std::size_t samples_ = 0;
    std::string file_stamp_;  // empty: over bytes
    mutable std::string pending_path_;  // to be mapped at first use
};

// Where the program finds the index: in the working folder (beside
// predef.dat), else the source tree's for a program run from its build
// folder, else share/chronomap beside the program's bin/.
inline constexpr const char* kNameIndexFile = "place-zones.idx";
[[nodiscard]] std::string default_name_index_path();

}  // namespace chronomap::tzdb
