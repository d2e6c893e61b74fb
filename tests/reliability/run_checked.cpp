#include "tests/reliability/run_checked.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace reliability {

namespace {

// tools/same-output.sh collects the scenarios these tests run: with
// CAT9555_SCENARIO_DUMP naming a directory, each plain scenario (no
// arguments, no extra variables) is also written there, named by its text's
// hash, to be replayed on builds of other commits.
void dump(const support::Options& options) {
  const char* dir = std::getenv("CAT9555_SCENARIO_DUMP");
  if (dir == nullptr || !options.args.empty() || !options.env.empty() || !options.program.empty()) {
    return;
  }
  static std::mutex writing;
  const std::lock_guard<std::mutex> lock(writing);
  char name[64];
  std::snprintf(name, sizeof name, "/%016zx.scenario", std::hash<std::string>{}(options.scenario));
  FILE* file = std::fopen((dir + std::string(name)).c_str(), "w");
  if (file == nullptr) return;
  std::fwrite(options.scenario.data(), 1, options.scenario.size(), file);
  std::fclose(file);
}

}  // namespace

Checked run_checked(const support::Options& options, Properties properties) {
  dump(options);
  Checked checked{support::run(options), {}};
  Checker checker(properties);
  for (const auto& line : checked.run.trace) checker.trace_event(line);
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
