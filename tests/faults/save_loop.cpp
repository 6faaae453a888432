// save_loop <file>: saves two different lists over the file in turn, for ever,
// and writes one byte to stdout after each save that succeeded. A test kills
// it at random moments.
#include <unistd.h>

#include <cstring>
#include <string>

#include "store/files.h"
#include "tests/faults/save_loop_contents.h"
#include "list/location_list.h"
#include "zone/alloc.h"

int main(int argc, char** argv) {
    using namespace chronomap;
    if (argc != 2) return 2;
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
    for (long n = 0;; ++n) {
        const int which = static_cast<int>(n % 2);
        if (!save_locations(lists[which], settings[which], &locals[which], argv[1]).ok()) return 1;
        const char done = static_cast<char>('A' + which);
        if (::write(STDOUT_FILENO, &done, 1) != 1) return 1;
    }
}
