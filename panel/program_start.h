// The first step of the program the panel shows, in the panel's own binary
// run again (`panel --start-program-for PID FD PROGRAM [ARGUMENT...]`):
// tied to the panel's life (the parent-death signal, SIGTERM, and no start
// at all when the panel is already gone), then the program itself. The
// panel spawns it in a session of its own, so that it has no controlling
// terminal and cannot reach the panel's through /dev/tty.
#pragma once

namespace panel {

constexpr const char* kStartFlag = "--start-program-for";
// The descriptor the start's failure (its errno) is written to; it closes
// on a successful exec.
constexpr int kStartStatusFd = 4;

// Runs the start; returns only when it failed, with the exit status.
int start_program(int argc, char** argv);

}  // namespace panel
