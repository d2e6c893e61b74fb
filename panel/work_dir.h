// The panel's own directory, cat9555-panel-PID-XXXXXX, mode 0700 under
// $TMPDIR (else /tmp), where the board makes its control FIFO; locked
// (flock) for the panel's life and removed with the FIFO when the panel
// goes, also after the program was killed and could not remove it. A panel
// that was killed leaves its directory: the next one sweeps it, as the
// board sweeps its own, when its PID is gone and its lock can be had.
#pragma once

#include <string>

namespace panel {

class WorkDir {
 public:
  // Throws std::runtime_error when it cannot be made.
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return path_; }
  std::string control_fifo() const { return path_ + "/control.fifo"; }

 private:
  std::string path_;
  int lock_fd_ = -1;  // the directory, open and locked
};

}  // namespace panel
