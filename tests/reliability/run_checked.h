// Runs a program on the simulated board through the harness and checks the
// run with the checker.
#pragma once

#include <string>
#include <vector>

#include "tests/reliability/checker.h"
#include "tests/support/program.h"

namespace reliability {

struct Checked {
  support::Run run;
  std::vector<std::string> violations;
};

Checked run_checked(const support::Options& options, Properties properties = {});
Checked run_checked(const std::string& scenario, Properties properties = {});

// The random test does 1/kScaleDivisor of its runs: all natively, fewer
// under the sanitizers and emulation, which are several times slower.
constexpr int kScaleDivisor = CAT9555_RELIABILITY_DIVISOR;

}  // namespace reliability
