/*
 * Starts the program under test as a child process on a simulated board and gathers what it prints
 * and traces. Both ways of running go through spawn, which writes the scenario into a fresh
 * temporary directory, prepares environment and arguments, and forks. run waits for the end, reads
 * the files back and deletes the directory. start_live returns at once with a pipe on the child's
 * standard output for read_until; kill_live must follow, as it reaps the child, closes the pipe
 * and removes the directory.
 */
#include "tests/monitor/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace harness {

// Words put before the program in argv. With an empty list the program is executed directly.
const std::vector<const char*> kEmulator{CAT9555_EMULATOR};

bool emulated() { return !kEmulator.empty(); }

namespace {

std::string temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/cat9555-test-XXXXXX";
  // mkdtemp replaces the X's in place, so the string returned is the directory's real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  if (!file) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty text, with no error.
std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Splits at the first space: "0.5 lguSleep(0.02)" gives time 0.5 and event "lguSleep(0.02)". A
// line without a space is skipped.
std::vector<TraceLine> parse_trace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    lines.push_back({std::strtod(line.substr(0, space).c_str(), nullptr), line.substr(space + 1)});
  }
  return lines;
}

// Builds the child's environment: ours, with the board's variables and the
// caller's replacing any of the same name.
std::vector<std::string> child_env(const Options& options, const std::string& scenario_path,
                                   const std::string& trace_path) {
  std::vector<std::pair<std::string, std::string>> set = options.env;
  set.emplace_back("LGPIO_SIM_SCENARIO", scenario_path);
  set.emplace_back("LGPIO_SIM_TRACE", trace_path);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : set) {
      // The "=" keeps a longer name apart: setting PATH does not drop PATH_EXTRA.
      if (entry.rfind(name + "=", 0) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

struct Child {
  pid_t pid;
  std::string dir;
  std::string trace_path;
};

// Starts the program with standard input from /dev/null and standard output
// and error to the given descriptors.
Child spawn(const Options& options, int out_fd, int err_fd, const std::string& dir) {
  const std::string scenario_path = dir + "/scenario";
  const std::string trace_path = options.trace_path.empty() ? dir + "/trace" : options.trace_path;
  write_file(scenario_path, options.scenario);
  // All strings and pointer arrays are built before the fork, so the child allocates nothing
  // before execve. The pointers refer into these strings, which must stay unchanged until then.
  const std::vector<std::string> env = child_env(options, scenario_path, trace_path);
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const char* word : kEmulator) argv.push_back(const_cast<char*>(word));
  // The conditional yields a temporary string; binding it to this reference keeps it, and the
  // c_str() pointer in argv, alive until the function returns.
  const std::string& program = options.program.empty() ? CAT9555_PROGRAM : options.program;
  argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in_fd = open("/dev/null", O_RDONLY);
    // dup2 clears close-on-exec on the copies, so descriptors 0 to 2 survive execve although the
    // originals are marked O_CLOEXEC.
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // The limit counts descriptors 0 to 2 as well: 8 leaves the program five, 3 to 7. Zero keeps
    // the inherited limit.
    if (options.max_open_files > 0) {
      const rlimit limit{static_cast<rlim_t>(options.max_open_files),
                         static_cast<rlim_t>(options.max_open_files)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; run then reports status 127.
    _exit(127);
  }
  return {pid, dir, trace_path};
}

}  // namespace

std::vector<std::string> Run::program_errors() const {
  std::vector<std::string> lines;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cat9555: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Run::events(const std::string& prefix) const {
  std::vector<std::string> selected;
  for (const auto& line : trace) {
    if (line.event.rfind(prefix, 0) == 0) selected.push_back(line.event);
  }
  return selected;
}

// Compares the whole event, where events() matches a prefix.
int Run::count(const std::string& event) const {
  int n = 0;
  for (const auto& line : trace) n += line.event == event ? 1 : 0;
  return n;
}

// Output goes to files, not pipes, so a child that prints a lot never blocks while this loop only
// waits for its end.
Run run(const Options& options) {
  const std::string dir = temp_dir();
  const std::string out_path = dir + "/stdout";
  const std::string err_path = dir + "/stderr";
  const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const Child child = spawn(options, out_fd, err_fd, dir);
  close(out_fd);
  close(err_fd);

  Run result;
  int status = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_s);
  while (waitpid(child.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      // After SIGKILL this blocking wait reaps the child and fills in status.
      waitpid(child.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal, the timeout's included, leaves exit_status at its initial value.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  // A trace sent to the caller's own path is not read back, so events() and count() find nothing.
  if (options.trace_path.empty()) result.trace = parse_trace(read_file(child.trace_path));
  std::filesystem::remove_all(dir);
  return result;
}

Run run(const std::string& scenario) {
  Options options;
  options.scenario = scenario;
  return run(options);
}

std::string fake_cat_dir(const std::string& output, int status) {
  const std::string dir = temp_dir();
  const std::string text_path = dir + "/text";
  write_file(text_path, output);
  const std::string cat_path = dir + "/cat";
  // The script calls /bin/cat by its full path; a plain cat would find the script itself once this
  // directory leads PATH.
  write_file(cat_path,
             "#!/bin/sh\n/bin/cat '" + text_path + "'\nexit " + std::to_string(status) + "\n");
  chmod(cat_path.c_str(), 0755);
  return dir;
}

Live start_live(const Options& options) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int err_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Options own_trace = options;
  own_trace.trace_path.clear();  // kill_live removes the trace's directory
  const Child child = spawn(own_trace, fds[1], err_fd, temp_dir());
  // With the parent's write end closed, read_until sees end of file when the child's side closes,
  // instead of waiting out its timeout.
  close(fds[1]);
  close(err_fd);
  return {child.pid, fds[0], child.trace_path};
}

// Returns whatever arrived, found or not, so the caller must check. Searching all of it each time
// finds text split across two reads; bytes read past the text are returned too and will not come
// again.
std::string read_until(const Live& live, const std::string& text, double timeout_s) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (got.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{live.out_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = read(live.out_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

Live start_live(const std::string& scenario) {
  Options options;
  options.scenario = scenario;
  return start_live(options);
}

// Each field is reset once released, so a second call does nothing. The signal must be one that
// ends the child, as the wait has no timeout.
void kill_live(Live& live, int signal_number) {
  if (live.pid > 0) {
    kill(live.pid, signal_number);
    waitpid(live.pid, nullptr, 0);
    live.pid = -1;
  }
  if (live.out_fd >= 0) {
    close(live.out_fd);
    live.out_fd = -1;
  }
  if (!live.trace_path.empty()) {
    // The trace lies directly in the temporary directory, so its parent path is the directory to
    // remove.
    std::filesystem::remove_all(std::filesystem::path(live.trace_path).parent_path());
    live.trace_path.clear();
  }
}

}  // namespace harness
