/*
 * Turns a scenario and its options into a child process on the simulated board, and turns what
 * that child leaves behind into something a test can query. program_launch() writes the scenario
 * into a temporary directory and builds argv, environment and limits; Child starts the result.
 * run() waits for the end and collects streams and trace into a Run, whose methods filter the
 * parsed trace lines, while Program leaves the child running for the test to drive. The directory
 * has to outlive the child, as the scenario and, by default, the trace are in it.
 */
#include "tests/support/program.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tests/support/read_file.h"

namespace support {

const char* const kAlertProgram = CAT9555_ALERT_PROGRAM;
const char* const kLevelProgram = CAT9555_LEVEL_PROGRAM;
const char* const kBuilds[2] = {kAlertProgram, kLevelProgram};

std::string startup_lines(const std::string& probe_line) {
  std::string lines = probe_line;
  lines.append("\ncfg_port0:0 \r\ncfg_port1:ff \r\n");
  return lines;
}

// The macro expands to the list's elements, so an empty one gives an empty vector and a native
// run.
const std::vector<std::string> kEmulator{CAT9555_EMULATOR};

bool emulated() { return !kEmulator.empty(); }

std::vector<std::string> program_argv(const std::string& program) {
  std::vector<std::string> argv = kEmulator;
  argv.push_back(program);
  return argv;
}

namespace {

// Called once for the child's environment and again to find the file afterwards, so the same
// arguments must give the same path.
std::string trace_of(const Options& options, const TempDir& dir) {
  return options.trace_path.empty() ? dir.file("trace") : options.trace_path;
}

}  // namespace

Launch program_launch(const Options& options, const TempDir& dir) {
  Settings settings = {{"LGPIO_SIM_SCENARIO", dir.write("scenario", options.scenario)},
                       {"LGPIO_SIM_TRACE", trace_of(options, dir)}};
  settings.insert(settings.end(), options.env.begin(), options.env.end());
  Launch launch;
  launch.argv = program_argv(options.program.empty() ? kAlertProgram : options.program);
  launch.argv.insert(launch.argv.end(), options.args.begin(), options.args.end());
  // The prefix drops only inherited variables; the settings are appended after that filter, so the
  // LGPIO_SIM_ ones set above survive.
  launch.env = environment_with(settings, {"LGPIO_SIM_"});
  launch.limits.wall_s = options.timeout_s;
  launch.limits.file_bytes = options.file_limit_bytes;
  launch.limits.output_bytes = options.output_limit_bytes;
  launch.limits.open_files = options.max_open_files;
  launch.out = options.out;
  return launch;
}

Launch board_launch(const Settings& settings, double wall_s, const std::string& program) {
  Launch launch;
  launch.argv = program_argv(program);
  launch.env = environment_with(settings, {"LGPIO_SIM_"});
  launch.limits.wall_s = wall_s;
  // The output and open-file limits keep the defaults of Limits.
  launch.limits.file_bytes = kFileLimitBytes;
  return launch;
}

Run run(const Options& options) {
  const TempDir dir;
  Child child(program_launch(options, dir));
  Run result;
  result.outcome = child.wait();
  result.exit_status =
      result.outcome.ending == Outcome::Ending::exited ? result.outcome.exit_status : -1;
  result.out = child.out();
  result.err = child.err();
  // Read only after wait(), when the child has stopped writing. A path the caller named is left to
  // the caller: it may be a FIFO.
  if (options.trace_path.empty()) result.trace = parse_trace(read_file(trace_of(options, dir)));
  return result;
}

Run run(const std::string& scenario) {
  Options options;
  options.scenario = scenario;
  return run(options);
}

std::vector<std::string> Run::program_errors() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cat9555: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Run::events() const {
  std::vector<std::string> all;
  all.reserve(trace.size());
  for (const auto& line : trace) all.push_back(line.event);
  return all;
}

std::vector<std::string> Run::calls(std::string_view name) const {
  return call_events(trace, name);
}

std::vector<std::string> Run::calls(std::string_view name,
                                    const std::vector<std::string>& leading_args) const {
  std::vector<std::string> selected;
  for (const auto& line : trace) {
    const trace::Call* call = line.call(name);
    // The size check comes first because std::equal reads as many arguments as leading_args has:
    // {"0", "4"} selects a call with 0, 4, 1 but not one with 0 alone.
    if (call != nullptr && call->args.size() >= leading_args.size() &&
        std::equal(leading_args.begin(), leading_args.end(), call->args.begin())) {
      selected.push_back(line.event);
    }
  }
  return selected;
}

std::vector<std::string> Run::start_up_calls() const {
  std::vector<std::string> calls;
  for (const TraceLine& line : trace) {
    const trace::Call* call = line.call();
    if (call == nullptr) continue;
    // Tested before the general lguSleep skip, which would otherwise swallow the first tick and
    // let the loop run on.
    if (line.event == "lguSleep(0.02)") break;
    if (call->name == "lguSleep") continue;
    calls.push_back(line.event);
  }
  return calls;
}

int Run::count(const std::string& event) const {
  int n = 0;
  for (const auto& line : trace) n += line.event == event ? 1 : 0;
  return n;
}

// Members are built in declaration order, dir_ before child_, and destroyed in reverse, so the
// child is gone before its directory is removed.
Program::Program(const Options& options)
    : trace_path_(trace_of(options, dir_)), child_(program_launch(options, dir_)) {}

Program::Program(const std::string& scenario)
    : Program([&] {
        Options options;
        options.scenario = scenario;
        return options;
      }()) {}

void write_fake_cat(const TempDir& dir, const std::string& output, int status) {
  const std::string text_path = dir.write("text", output);
  // The text goes through a file, so it needs no shell quoting, and /bin/cat is absolute so that
  // the script cannot find itself through PATH.
  const std::string cat_path = dir.write(
      "cat", "#!/bin/sh\n/bin/cat '" + text_path + "'\nexit " + std::to_string(status) + "\n");
  chmod(cat_path.c_str(), 0700);
}

std::string path_with(const std::string& dir) {
  const char* path = std::getenv("PATH");
  return dir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

}  // namespace support
