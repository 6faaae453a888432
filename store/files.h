// chronomp.dat (settings, places, Local record) and predef.dat.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "store/location_records.h"
#include "zone/alloc.h"
#include "zone/location.h"

namespace chronomap {

inline constexpr const char* kLocationsFile = "chronomp.dat";
inline constexpr const char* kPredefinedFile = "predef.dat";
constexpr int kMaxPredefined = 862;

// The file's settings block, as stored: any non-zero value is on.
struct Settings {
    std::int16_t keep_on_top = 0;
    std::int16_t use_24_hour = 0;
};
static_assert(sizeof(Settings) == 4);

// How reading a file went.
enum class LoadStatus : std::uint8_t {
    read_whole,      // every byte it holds was read (a file too short for a record too)
    absent,          // there is no such file
    not_read_whole,  // it is there, but it is no regular file, or opening or reading it failed
    out_of_memory,   // its records did not all fit in memory
};

struct [[nodiscard]] LoadResult {
    LoadStatus status = LoadStatus::read_whole;
    int error = 0;  // errno for not_read_whole, ENOMEM for out_of_memory, else 0
    // What strerror(error) cannot say: what a name that holds no regular
    // file holds ("Is a named pipe"), or that a file is too large to be a
    // list. Null otherwise.
    const char* not_a_file = nullptr;

    // Only memory stops a load: a file that could not be read whole gives
    // what was read of it (nothing when it would not open), as an absent one.
    [[nodiscard]] bool ok() const noexcept { return status != LoadStatus::out_of_memory; }
    // Why the file was not read whole, as strerror says it; empty otherwise.
    [[nodiscard]] std::string reason() const;
};

struct [[nodiscard]] SaveResult {
    int error = 0;  // errno of the step that failed; 0 when the file is in place
    // A file rewritten in place whose old bytes could not be put back after a
    // failure: it may hold neither the old places nor the new ones.
    bool file_damaged = false;
    // Where the old bytes are kept when they could not be put back (or when a
    // journal left before stops the save): a file of the user's state folder.
    std::string old_file_kept{};

    [[nodiscard]] bool ok() const noexcept { return error == 0; }
    // Why, as strerror says it, and where the old file is kept; empty when ok.
    [[nodiscard]] std::string reason() const;
};

// Nothing larger is read as a locations file: a list of every place on earth
// is far smaller, and a larger file would only be allocated to be refused.
inline constexpr std::int64_t kMaxLocationsFileSize = std::int64_t{64} << 20;

// The predefined places, in file order; frees itself.
class PredefinedTable {
public:
    PredefinedTable() = default;
    PredefinedTable(RecordBlock records, int count) noexcept
        : records_(std::move(records)), count_(records_ != nullptr ? count : 0) {}

    // Null when the table is empty.
    [[nodiscard]] const Location* records() const noexcept { return records_.get(); }
    [[nodiscard]] int count() const noexcept { return count_; }

private:
    RecordBlock records_;
    int count_ = 0;
};

// How the locations file's bytes are had. A mapping spares a short-lived
// reader touching fresh memory for them; it is guarded against the file being
// cut short meanwhile (posix/mapped_file.h), but a process that keeps its
// records for long reads them. Where the file cannot be mapped it is read.
enum class LoadBy : std::uint8_t { reading, mapping };

// Reads the locations file into settings, list and local (the file's Local
// record, else a copy of default_local; a record local already held is freed
// first).
// Records are taken as stored, unchecked; the last Local record of the file
// wins. Out of memory, what was added stays in the list and local may already
// be set. Mapped or read, a file gives the same; a file cut short while it is
// mapped is read again as it then is. Records of a mapping cut after the load
// hold zeros from the cut on: posix::any_mapping_was_cut() tells.
LoadResult load_locations(LocationRecords& list, Settings& settings, RecordPtr& local,
                          const Location& default_local, const char* path = kLocationsFile,
                          LoadBy by = LoadBy::reading);
// The same, making the default Local record only when the file has none.
LoadResult load_locations(LocationRecords& list, Settings& settings, RecordPtr& local,
                          const std::function<Location()>& make_default_local,
                          const char* path = kLocationsFile, LoadBy by = LoadBy::reading);

// Every whole record from offset 0, at most kMaxPredefined; trailing bytes are
// ignored, and a file without a whole record gives an empty table. The table
// is empty after any failure.
LoadResult load_predefined(PredefinedTable& table, const char* path = kPredefinedFile);

// Writes settings, every list record in list order, then local (if any), to a
// new file that replaces the old one only when complete; after a failure the
// old file is untouched. A symbolic link stays a link (its target is replaced),
// the old file's permission bits are kept, and its owner and group where the
// process may set them. Only a regular file is replaced. Where the folder
// allows no new file a writable file is rewritten in place,
// behind a rollback journal (so is a file with other hard links), and after a
// failed write its old bytes are put back (file_damaged when even that
// failed). Extended attributes (ACLs) go with the file. A read-only file is
// not replaced.
SaveResult save_locations(const LocationRecords& list, const Settings& settings,
                          const Location* local, const char* path = kLocationsFile);

// What became of a save of path that was cut short (a crash, a kill) while it
// rewrote the file in place, found by its journal at the next start.
struct [[nodiscard]] InterruptedSave {
    enum class Outcome : std::uint8_t {
        none,       // no journal of this file: no save was cut short
        completed,  // the file already held the new bytes whole
        restored,   // the old bytes were put back
        kept,       // they could not be: old_file_kept holds them
    };
    Outcome outcome = Outcome::none;
    std::string old_file_kept{};
    int error = 0;  // why the old bytes could not be put back

    // The file may hold neither the old places nor the new ones.
    [[nodiscard]] bool file_damaged() const noexcept { return outcome == Outcome::kept; }
};
// Finishes what the journal of path says: the file whole as it was before the
// save, or as the save left it when that was whole. Only for the process
// that holds the single-instance lock, before it reads path.
InterruptedSave recover_interrupted_save(const char* path = kLocationsFile);

// Removes what saves killed before their end left beside the file that path
// saves to: regular files named as its temporary files are, and nothing else
// (no link is followed). Only for a process that holds the single-instance
// lock, so no save of another copy is under way.
void remove_leftover_temporaries(const char* path = kLocationsFile);

// The predefined-locations file: whole records, then a 4-byte little-endian
// count; written as save_locations writes.
SaveResult write_predefined(const Location* records, int count, const char* path);

}  // namespace chronomap
