// Where the live board's control FIFO goes: a directory that only the
// board's user can enter, or the path the user chose. The directory is
// held open, so that every later step (make, open, remove) works in the
// same one whatever happens to its path.
#pragma once

#include <sys/types.h>

#include <string>

#include "sim/files/fd.h"

namespace sim {

struct FifoPlace {
  Fd dir_fd;
  std::string dir;   // the directory's path
  std::string name;  // the FIFO's name in it
  std::string path;  // the FIFO's resolved path, as the banner and messages show it
  // Named by the user: a FIFO already there may be taken over, if it is
  // the user's own and private.
  bool chosen = false;
  // The board made the directory (mkdtemp): it goes with the FIFO.
  bool made_dir = false;
};

// The FIFO's name for a process: lgpio-sim-PID.fifo.
std::string fifo_name(pid_t pid);

// The board's own place for the FIFO of process pid, on a path nobody
// else can bend (resolved, and each directory on the way root's or the
// user's and writable by nobody else unless sticky): $XDG_RUNTIME_DIR when
// it is set and is the effective user's alone (no group or other access),
// else a fresh directory from mkdtemp, lgpio-sim-PID-XXXXXX under $TMPDIR
// (or /tmp, when $TMPDIR is unset or fails the check), locked for the
// board's life. Sweeps first what killed runs of the same user left there.
// Throws std::system_error ("PATH: what", and the errno) when a directory
// cannot be opened or made, std::runtime_error when none may be used.
FifoPlace private_place(pid_t pid);

// The place of a path that the user chose, resolved. Throws
// std::system_error when its directory cannot be opened, and
// std::runtime_error when somebody else could bend it.
FifoPlace chosen_place(const std::string& path);

// Removes, in the directory open as dir_fd, the FIFOs named
// lgpio-sim-PID.fifo that are the effective user's and whose process has
// gone (or is this one, which has not made its own yet) and whose lock
// (flock) it can take: a live board holds its own. Follows no link.
void sweep_stale_fifos(int dir_fd);

// Removes, in the directory open as dir_fd, the directories named
// lgpio-sim-PID-XXXXXX that are the effective user's, private, whose
// process has gone and whose lock it can take, with the stale FIFO in
// each; a directory holding anything else stays.
void sweep_stale_dirs(int dir_fd);

}  // namespace sim
