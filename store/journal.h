// The rollback journal of a file rewritten in place: its old bytes, kept in
// the user's state folder until the new bytes are whole, so a save cut short
// at any moment can be undone at the next start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/files.h"

namespace chronomap::store_detail {

// ${XDG_STATE_HOME:-$HOME/.local/state}/chronomap (a relative XDG_STATE_HOME
// is ignored); empty when there is no home to put it in.
[[nodiscard]] std::string journal_folder();

// path with its folder made absolute and free of links.
[[nodiscard]] std::string absolute_path(const std::string& path);

// The journal of the file target in folder, and the plain copy of the old
// bytes that stands in for it when they could not be put back. Named after
// the target's absolute path, so two data folders never share one.
struct JournalNames {
    std::string journal;
    std::string kept;
};
[[nodiscard]] JournalNames journal_names(const std::string& folder, const std::string& target);

[[nodiscard]] std::uint64_t checksum(std::string_view bytes) noexcept;

struct Journal {
    std::string target;     // absolute path of the file rewritten
    std::string old_bytes;  // the file before the save
    std::uint64_t new_size = 0;
    std::uint64_t new_checksum = 0;
};
[[nodiscard]] std::string encode_journal(std::string_view target, std::string_view old_bytes,
                                         std::uint64_t new_size, std::uint64_t new_checksum);
// Nothing unless every byte and every checksum is right.
[[nodiscard]] std::optional<Journal> decode_journal(std::string_view bytes);

// Writes bytes to a new file beside path, syncs it, renames it over path and
// syncs the folder, making the folders missing on the way (mode 0700). False
// with errno set; path is then as it was.
[[nodiscard]] bool publish(const std::string& path, std::string_view bytes);

// Does what the whole journal at names.journal, if any, says of target: the
// file left new when the new bytes are whole in it, else its old bytes put
// back; the journal is removed then. When they cannot go back, the journal
// stays and is named in the result.
[[nodiscard]] InterruptedSave settle_journal(const std::string& target, const JournalNames& names);

// The whole journal at path, if there is one.
[[nodiscard]] std::optional<Journal> read_journal(const std::string& path);

}  // namespace chronomap::store_detail
