// predef.dat from arbitrary bytes: the table is every whole record from
// offset 0, at most 862, byte for byte, in a block no larger than that.
#include <algorithm>
#include <cstring>
#include <string>

#include "store/files.h"
#include "tests/fuzz/fuzz_support.h"
#include "zone/alloc.h"

using namespace chronomap;
using namespace chronomap::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = scratch_file("predef.dat");
    const std::string out = scratch_file("written.dat");
    write_file(in, as_text(data, size));

    PredefinedTable table;
    FUZZ_CHECK(load_predefined(table, in.c_str()).status == LoadStatus::read_whole);
    const std::size_t whole = std::min<std::size_t>(size / sizeof(Location), kMaxPredefined);
    FUZZ_CHECK(static_cast<std::size_t>(table.count()) == whole);
    FUZZ_CHECK(whole == 0 || std::memcmp(table.records(), data, whole * sizeof(Location)) == 0);

    // Written back by the generator's writer, it reads as the same table.
    FUZZ_CHECK(write_predefined(table.records(), table.count(), out.c_str()).ok());
    PredefinedTable again;
    FUZZ_CHECK(load_predefined(again, out.c_str()).status == LoadStatus::read_whole);
    FUZZ_CHECK(again.count() == table.count());
    FUZZ_CHECK(whole == 0 ||
               std::memcmp(again.records(), table.records(), whole * sizeof(Location)) == 0);
    return 0;
}
