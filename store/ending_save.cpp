#include "store/ending_save.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "zone/clock.h"

namespace chronomap {

namespace {

std::string recovered_name(const std::string& path) {
    const ClockReading now = read_clock();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, ".recovered-%04d%02d%02d-%02d%02d%02d", now.year,
                  now.month + 1, now.day, now.hour, now.minute, now.second);
    const std::string base = path + stamp;
    std::string name = base;
    struct stat st;
    // An earlier recovery in the same second keeps its file.
    for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n) name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

EndingSave save_for_ending(const LocationRecords& list, const Settings& settings,
                           const Location* local, bool file_was_read_whole, const char* path) {
    EndingSave saved;
    saved.outcome = file_was_read_whole ? EndingSave::Outcome::saved
                                        : EndingSave::Outcome::saved_beside;
    saved.path = file_was_read_whole ? std::string(path) : recovered_name(path);
    const SaveResult result = save_locations(list, settings, local, saved.path.c_str());
    if (!result.ok()) {
        saved.error = result.error;
        saved.file_damaged = result.file_damaged;
        saved.old_file_kept = result.old_file_kept;
        saved.outcome = EndingSave::Outcome::failed;
    }
    return saved;
}

std::string ending_save_notice(const EndingSave& saved) {
    switch (saved.outcome) {
        case EndingSave::Outcome::nothing_to_save:
        case EndingSave::Outcome::saved:
            return {};
        case EndingSave::Outcome::saved_beside:
            return "chronomap: " + std::string(kLocationsFile) +
                   " could not be read whole and was left as it was; the places shown were "
                   "saved to " + saved.path;
        case EndingSave::Outcome::failed:
            return "chronomap: the changes could not be saved to " + saved.path + ": " +
                   std::strerror(saved.error) + "; they are lost" +
                   (saved.file_damaged ? ", and the file may be damaged" : "") +
                   (saved.old_file_kept.empty() ? "" : "; the old file is kept in " + saved.old_file_kept);
    }
    return {};
}

}  // namespace chronomap
