// Stopping the check: SIGINT, SIGTERM and SIGHUP wait, blocked, from the
// start of the run to its end, so that a stop never falls between a write
// and its restore. The steps look for one between them; the check then
// restores what it wrote and exits with 128 + the signal.
#pragma once

// Blocks the three signals in this thread, and in every thread lgpio
// starts after it (they inherit the mask): call before the first lgpio call.
void Stop_hold();
// The stopping signal that waits, taken (0 when none waits).
int Stop_take();
// Whether one waits, left waiting: a step of two parts stops between them.
bool Stop_pending();
// "SIGINT", "SIGTERM" or "SIGHUP".
const char* Stop_name(int signal);
