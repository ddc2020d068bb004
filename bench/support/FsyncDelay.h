#pragma once

// A slow disk, made to order: the shared library lark_fsync_delay holds back every fsync, fdatasync,
// syncfs, msync and sync of the process that loads it by a set time before it does the real call.
// Loaded with LD_PRELOAD, it takes the time from WORDLARK_FSYNC_DELAY_MS; linked into a program, the
// program sets the time with these functions (and the environment variable still gives the start value).
extern "C" {

// The delay of every later sync call, in milliseconds; 0 makes them immediate again.
void lark_set_fsync_delay_ms(int milliseconds);
int lark_fsync_delay_ms();
// How many sync calls were made so far, held back or not.
long lark_fsync_calls();
}
