// The board's control FIFO as the panel writes to it: one command a line.
// Opened at the first command after the board has made it, and only when
// it is a FIFO of this user's.
#pragma once

#include <string>

namespace panel {

class Control {
 public:
  explicit Control(std::string path) : path_(std::move(path)) {}
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Sends the command; false, with why it could not, when it was not sent.
  bool send(const std::string& command, std::string& why);

 private:
  bool open_fifo(std::string& why);

  std::string path_;
  int fd_ = -1;
};

}  // namespace panel
