// A child's whole environment, built in the parent before it starts: this
// process's own, less the variables whose names start with one of the
// prefixes to drop and less TMPDIR and XDG_RUNTIME_DIR (a child's places
// for its files are the test's or the runner's, see Child), with the
// settings given in place of any of the same name.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace support {

using Settings = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> environment_with(const Settings& settings,
                                          const std::vector<std::string>& drop_prefixes = {});

}  // namespace support
