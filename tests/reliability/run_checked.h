// Runs a program on the simulated board through the harness and checks the
// run with the checker.
#pragma once

#include <string>
#include <vector>

#include "tests/monitor/harness.h"
#include "tests/reliability/checker.h"

namespace reliability {

struct Checked {
  harness::Run run;
  std::vector<std::string> violations;
};

Checked run_checked(const harness::Options& options, Properties properties = {});
Checked run_checked(const std::string& scenario, Properties properties = {});

// The random test does 1/kScaleDivisor of its runs: all natively, fewer
// under the sanitizers and emulation, which are several times slower.
constexpr int kScaleDivisor = CAT9555_RELIABILITY_DIVISOR;

}  // namespace reliability
