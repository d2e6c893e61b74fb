#include "tests/support/environment.h"

extern char** environ;

namespace support {

namespace {

// Where a child makes its files is the test's to say, else the runner's:
// never this process's own places, shared by every child it starts.
const char* const kPlaces[] = {"TMPDIR=", "XDG_RUNTIME_DIR="};

}  // namespace

std::vector<std::string> environment_with(const Settings& settings,
                                          const std::vector<std::string>& drop_prefixes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const char* place : kPlaces) dropped = dropped || entry.rfind(place, 0) == 0;
    for (const auto& prefix : drop_prefixes) dropped = dropped || entry.rfind(prefix, 0) == 0;
    for (const auto& [name, value] : settings) dropped = dropped || entry.rfind(name + "=", 0) == 0;
    if (!dropped) env.push_back(entry);
  }
  for (const auto& [name, value] : settings) env.push_back(name + "=" + value);
  return env;
}

}  // namespace support
