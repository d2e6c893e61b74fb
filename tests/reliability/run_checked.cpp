#include "tests/reliability/run_checked.h"

#include <cmath>

namespace reliability {

Checked run_checked(const harness::Options& options, Properties properties) {
  Checked checked{harness::run(options), {}};
  Checker checker(properties);
  for (const auto& line : checked.run.trace) {
    checker.trace_event(std::llround(line.time * 1e6), line.event);
  }
  checker.out_text(checked.run.out);
  checker.err_text(checked.run.err);
  checked.violations = checker.finish();
  return checked;
}

Checked run_checked(const std::string& scenario, Properties properties) {
  harness::Options options;
  options.scenario = scenario;
  return run_checked(options, properties);
}

}  // namespace reliability
