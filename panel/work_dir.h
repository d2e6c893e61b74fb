// The panel's own directory, mode 0700 under $TMPDIR (else /tmp), where
// the board makes its control FIFO; removed with the FIFO when the panel
// goes, also after the program was killed and could not remove it.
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
};

}  // namespace panel
