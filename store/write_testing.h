// Lets a test make one step of writing a file fail, to check that a failed
// save leaves the old file as it was.
#pragma once

namespace chronomap::store_testing {

// The k-th step from now (1-based) fails with EIO; 0 disables. Steps are:
// creating the new file, each write, the flush, fsync, close and the rename
// over the old file. Rewriting in place: reading the old bytes, each write,
// the journal's own steps (as a new file's), reserving and writing the bytes
// past the old end (when the file grows), the head, truncating, fsync and
// close; putting the old bytes back after a failure is one step more.
void fail_step_at(long k);
// The same, and every step after it fails too.
void fail_steps_from(long k);
// At the k-th step from now the process is killed (SIGKILL), as a crash there
// would end it.
void end_process_at_step(long k);
// Steps taken since the last fail_step_at, fail_steps_from or reset.
[[nodiscard]] long steps();
// While on, creating the temporary file fails with EACCES, as in a folder
// that allows no new file.
void refuse_new_files(bool on);
// Ends every failure this header and read_testing.h can arrange.
void reset();

}  // namespace chronomap::store_testing
