#include "tests/reliability/run_checked.h"

namespace reliability {

Checked run_checked(const support::Options& options, Properties properties) {
  Checked checked{support::run(options), {}};
  Checker checker(properties);
  for (const auto& line : checked.run.trace) checker.trace_event(line.us, line.event);
  checker.out_text(checked.run.out);
  checker.err_text(checked.run.err);
  checked.violations = checker.finish();
  return checked;
}

Checked run_checked(const std::string& scenario, Properties properties) {
  support::Options options;
  options.scenario = scenario;
  return run_checked(options, properties);
}

}  // namespace reliability
