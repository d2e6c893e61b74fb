#include "tests/support/program.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace support {

const std::vector<std::string> kEmulator{CAT9555_EMULATOR};

bool emulated() { return !kEmulator.empty(); }

std::vector<std::string> program_argv(const std::string& program) {
  std::vector<std::string> argv = kEmulator;
  argv.push_back(program);
  return argv;
}

namespace {

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string trace_of(const Options& options, const TempDir& dir) {
  return options.trace_path.empty() ? dir.file("trace") : options.trace_path;
}

}  // namespace

Command program_command(const Options& options, const TempDir& dir) {
  Settings settings = {{"LGPIO_SIM_SCENARIO", dir.write("scenario", options.scenario)},
                       {"LGPIO_SIM_TRACE", trace_of(options, dir)}};
  settings.insert(settings.end(), options.env.begin(), options.env.end());
  Command command;
  command.argv = program_argv(options.program.empty() ? CAT9555_PROGRAM : options.program);
  command.argv.insert(command.argv.end(), options.args.begin(), options.args.end());
  command.env = environment_with(settings, {"LGPIO_SIM_"});
  command.limits.wall_s = options.timeout_s;
  command.limits.file_bytes = options.file_limit_bytes;
  command.limits.output_bytes = options.output_limit_bytes;
  command.limits.open_files = options.max_open_files;
  command.out = options.out;
  return command;
}

Run run(const Options& options) {
  const TempDir dir;
  Child child(program_command(options, dir));
  Run result;
  result.outcome = child.wait();
  result.exit_status =
      result.outcome.ending == Outcome::Ending::exited ? result.outcome.exit_status : -1;
  result.out = child.out();
  result.err = child.err();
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
    if (call != nullptr && call->args.size() >= leading_args.size() &&
        std::equal(leading_args.begin(), leading_args.end(), call->args.begin())) {
      selected.push_back(line.event);
    }
  }
  return selected;
}

int Run::count(const std::string& event) const {
  int n = 0;
  for (const auto& line : trace) n += line.event == event ? 1 : 0;
  return n;
}

Program::Program(const Options& options)
    : trace_path_(trace_of(options, dir_)), child_(program_command(options, dir_)) {}

Program::Program(const std::string& scenario)
    : Program([&] {
        Options options;
        options.scenario = scenario;
        return options;
      }()) {}

void write_fake_cat(const TempDir& dir, const std::string& output, int status) {
  const std::string text_path = dir.write("text", output);
  const std::string cat_path = dir.write(
      "cat", "#!/bin/sh\n/bin/cat '" + text_path + "'\nexit " + std::to_string(status) + "\n");
  chmod(cat_path.c_str(), 0700);
}

std::string path_with(const std::string& dir) {
  const char* path = std::getenv("PATH");
  return dir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

}  // namespace support
