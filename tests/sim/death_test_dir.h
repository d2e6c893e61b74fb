// A directory for a death test's files. gtest's threadsafe death test runs
// the test again from its start in a fresh process: the parent makes the
// directory and passes its path on by name in the environment, so that the
// child uses the same files and only the parent removes them.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

class DeathTestDir {
 public:
  DeathTestDir() {
    const char* inherited = std::getenv(kVariable);
    if (inherited != nullptr) {
      path_ = inherited;
      return;
    }
    own_.emplace("death-test");
    path_ = own_->path();
    setenv(kVariable, path_.c_str(), 1);
  }
  ~DeathTestDir() {
    if (own_) unsetenv(kVariable);
  }
  DeathTestDir(const DeathTestDir&) = delete;
  DeathTestDir& operator=(const DeathTestDir&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  static constexpr const char* kVariable = "CAT9555_DEATH_TEST_DIR";
  std::optional<support::TempDir> own_;
  std::string path_;
};
