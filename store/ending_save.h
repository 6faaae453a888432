// Saving for a program that is being ended, with no one there to be asked.
#pragma once

#include <string>

#include "store/files.h"
#include "store/location_records.h"
#include "zone/location.h"

namespace chronomap {

struct EndingSave {
    enum class Outcome {
        nothing_to_save,
        saved,         // into the locations file itself
        saved_beside,  // into a new file beside it, the locations file left alone
        failed,
    };
    Outcome outcome = Outcome::nothing_to_save;
    std::string path;  // what was written, or what could not be
    int error = 0;     // errno of a failure
    bool file_damaged = false;  // a failed rewrite in place could not put the old bytes back
    std::string old_file_kept{};  // where the old bytes are then
};

// Saves as save_locations does. A locations file that was not read whole is
// not replaced: the places go to <path>.recovered-<YYYYMMDD-HHMMSS> of the
// computer clock instead (with -2, -3, ... when that name is taken).
[[nodiscard]] EndingSave save_for_ending(const LocationRecords& list, const Settings& settings,
                                         const Location* local, bool file_was_read_whole,
                                         const char* path = kLocationsFile);

// The line for stderr that tells what became of the changes; empty when they
// are where the user expects them.
[[nodiscard]] std::string ending_save_notice(const EndingSave& saved);

}  // namespace chronomap
