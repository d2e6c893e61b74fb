// What the kernel accounts to a running process: CPU time from the
// scheduler's own account, per thread and for all threads, and peak
// resident memory.
#pragma once

#include <sys/types.h>

namespace bench {

// Milliseconds of CPU with nanosecond resolution (se.sum_exec_runtime in
// /proc/PID/task/TID/sched): utime and stime count 10 ms ticks, too coarse
// for a thread that runs 60 ms a minute. 0 when the thread has gone.
double thread_cpu_ms(pid_t pid, pid_t tid);
double main_thread_cpu_ms(pid_t pid);
// The sum over the threads the process has now.
double process_cpu_ms(pid_t pid);

// VmHWM in MiB, 0 when the process has gone.
double peak_resident_mib(pid_t pid);

}  // namespace bench
