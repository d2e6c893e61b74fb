// What the power-loss and lost-set-up tests share: the program run on the
// board in virtual time, and the I2C transfers of its trace from a time on.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program.h"

namespace monitor {

inline support::Run run_build(const char* program, const std::string& scenario) {
  support::Options options;
  options.program = program;
  options.scenario = "clock virtual\n" + scenario;
  return support::run(options);
}

inline bool is_transfer(const support::TraceLine& line) {
  const support::trace::Call* call = line.call();
  return call != nullptr && call->name.rfind("lgI2c", 0) == 0;
}

// The transfers from the first one at or after the time, at most count.
inline std::vector<std::string> transfers_from(const support::Run& run, double seconds,
                                               size_t count) {
  std::vector<std::string> transfers;
  for (const support::TraceLine& line : run.trace) {
    if (line.time < seconds || !is_transfer(line)) continue;
    transfers.push_back(line.event);
    if (transfers.size() == count) break;
  }
  return transfers;
}

}  // namespace monitor
