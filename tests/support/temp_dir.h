// A directory of a test's own under $TMPDIR (else /tmp), private to its
// user (mode 0700), removed with everything in it when the object goes.
#pragma once

#include <string>

namespace support {

class TempDir {
 public:
  // Throws std::runtime_error when the directory cannot be made.
  explicit TempDir(const std::string& prefix = "cat9555-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file in the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes the text to a file in the directory (mode 0600) and returns its
  // path; throws std::runtime_error when it cannot.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

}  // namespace support
