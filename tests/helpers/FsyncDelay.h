#pragma once

// A slow disk, made to order, for the tests and the benchmarks: the shared library lark_fsync_delay holds
// back the sync calls of the process that loads it by a set time before it makes the real call.
// - Loaded with LD_PRELOAD (a process test's program), it takes its options from the environment:
//   WORDLARK_FSYNC_DELAY_MS, the delay in milliseconds;
//   WORDLARK_FSYNC_DELAY_FOLDER, when set, only the syncs of files under that folder (or of the folder
//   itself) are held back, and the calls that name no file (sync, msync) are not;
//   WORDLARK_FSYNC_DELAY_MARK, when set, a file that gets a line as each held-back sync begins, so a test
//   can wait for that moment.
// - Linked into a program (a benchmark), ahead of the C library, the program sets the delay with the
//   functions below; the environment still gives the start values.
// It holds back fsync, fdatasync, syncfs, msync and sync.
extern "C" {

// The delay of every later sync call, in milliseconds; 0 makes them immediate again.
void lark_set_fsync_delay_ms(int milliseconds);
int lark_fsync_delay_ms();
// How many sync calls were made so far, held back or not.
long lark_fsync_calls();
}
