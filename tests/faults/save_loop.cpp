// save_loop <file> [--in-place] [--end-at-step K]: saves two different lists
// over the file in turn, for ever, and writes one byte to stdout after each
// save that succeeded. A test kills it at random moments. --in-place saves as
// in a folder that allows no new file; --end-at-step makes one save, killed
// at its K-th step.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "store/files.h"
#include "store/write_testing.h"
#include "tests/faults/save_loop_contents.h"
#include "list/location_list.h"
#include "zone/alloc.h"

int main(int argc, char** argv) {
    using namespace chronomap;
    if (argc < 2) return 2;
    long end_at = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--in-place") == 0) {
            store_testing::refuse_new_files(true);
        } else if (std::strcmp(argv[i], "--end-at-step") == 0 && i + 1 < argc) {
            end_at = std::strtol(argv[++i], nullptr, 10);
        } else {
            return 2;
        }
    }
    LocationList lists[2];
    Location locals[2];
    Settings settings[2];
    for (int which = 0; which < 2; ++which) {
        const save_loop::Contents c = save_loop::contents(which);
        settings[which] = c.settings;
        locals[which] = c.local;
        for (const Location& r : c.places) {
            RecordPtr copy = allocate_record();
            if (copy == nullptr) return 1;
            *copy = r;
            if (lists[which].add(std::move(copy)) < 0) return 1;
        }
    }
    if (end_at > 0) {
        store_testing::end_process_at_step(end_at);
        return save_locations(lists[1], settings[1], &locals[1], argv[1]).ok() ? 0 : 1;
    }
    for (long n = 0;; ++n) {
        const int which = static_cast<int>(n % 2);
        if (!save_locations(lists[which], settings[which], &locals[which], argv[1]).ok()) return 1;
        const char done = static_cast<char>('A' + which);
        if (::write(STDOUT_FILENO, &done, 1) != 1) return 1;
    }
}
