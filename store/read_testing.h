// Lets a test make one read of a data file fail part-way, to check that a file
// read in part is told from a whole one.
#pragma once

namespace chronomap::store_testing {

// The k-th read(2) of a data file from now (1-based) fails with EIO; 0
// disables. A file is read in chunks, so a small one takes one read (and one
// more that finds its end).
void fail_read_at(long k);
// Reads since the last fail_read_at or reset (write_testing.h).
[[nodiscard]] long reads();

}  // namespace chronomap::store_testing
