// Lets a test make one step of writing a file fail, to check that a failed
// save leaves the old file as it was.
#pragma once

namespace chronomap::store_testing {

// The k-th step from now (1-based) fails with EIO; 0 disables. Steps are:
// creating the new file, each write, the flush, truncating (in place only),
// fsync, close and the rename over the old file.
void fail_step_at(long k);
// Steps taken since the last fail_step_at or reset.
[[nodiscard]] long steps();
// While on, creating the temporary file fails with EACCES, as in a folder
// that allows no new file.
void refuse_new_files(bool on);
void reset();

}  // namespace chronomap::store_testing
