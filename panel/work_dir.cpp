#include "panel/work_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace panel {

WorkDir::WorkDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  pattern += "/cat9555-panel-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes it 0700: nobody else can put anything at the FIFO's path.
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a directory " + pattern + ": " + std::strerror(errno));
  }
  path_ = name.data();
}

WorkDir::~WorkDir() {
  // Only what the board puts there; a directory that holds anything else stays.
  unlink(control_fifo().c_str());
  rmdir(path_.c_str());
}

}  // namespace panel
