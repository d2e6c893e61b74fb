// What the monitor costs while it waits and how fast it reports, on the
// simulated board in real time, each figure beside a reference measured in
// the same invocation: a C loop and a Python loop that only sleep 20 ms run
// side by side with the program.
//
//   monitor_bench PROGRAM SLEEP_LOOP PYTHON_SCRIPT [SECONDS [RUNS]]
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void sleep_seconds(double s) {
  if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// ---- Processes ----

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int out_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null_fd = open("/dev/null", O_RDWR);
  dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
  dup2(null_fd, STDERR_FILENO);
  for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

void stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// CPU time from the scheduler's own account, in milliseconds with
// nanosecond resolution: utime and stime count 10 ms ticks, too coarse
// for a thread that runs 60 ms a minute.
double task_cpu_ms(pid_t pid, const std::string& task) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/task/" + task + "/sched"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("se.sum_exec_runtime", 0) == 0) {
      return std::strtod(line.substr(line.find(':') + 1).c_str(), nullptr);
    }
  }
  return 0;
}

double main_thread_cpu_ms(pid_t pid) { return task_cpu_ms(pid, std::to_string(pid)); }

double process_cpu_ms(pid_t pid) {
  double sum = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    sum += task_cpu_ms(pid, task.path().filename().string());
  }
  return sum;
}

double peak_resident_mib(pid_t pid) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// Standard output of a child, line by line, each with the time it arrived.
class LineReader {
 public:
  LineReader(int fd, Clock::time_point start) : fd_(fd), start_(start) {
    thread_ = std::thread([this] { run(); });
  }
  ~LineReader() {
    thread_.join();
    close(fd_);
  }
  // Seconds from the start to the first line that starts with prefix, or
  // a negative number when none came in time.
  double wait_for(const std::string& prefix, double timeout_s) {
    std::unique_lock<std::mutex> lock(mutex_);
    double at = -1;
    changed_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] {
      for (const auto& [time, text] : lines_) {
        if (text.rfind(prefix, 0) == 0) {
          at = time;
          return true;
        }
      }
      return false;
    });
    return at;
  }
  std::vector<std::pair<double, std::string>> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  void run() {
    std::string pending;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      const double at = seconds_between(start_, Clock::now());
      pending.append(buffer, static_cast<size_t>(got));
      size_t newline = 0;
      while ((newline = pending.find('\n')) != std::string::npos) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(at, pending.substr(0, newline));
        pending.erase(0, newline + 1);
        changed_.notify_all();
      }
    }
  }

  int fd_;
  Clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<double, std::string>> lines_;
  std::thread thread_;
};

// ---- One run ----

struct Paths {
  std::string program;
  std::string sleep_loop;
  std::string python_script;
};

struct RunFigures {
  double main_cpu = 0, c_cpu = 0;        // % of a core
  double process_cpu = 0, python_cpu = 0;
  double rss = 0, c_rss = 0, python_rss = 0;  // MiB
  std::vector<double> latencies_ms;
  int lost = 0;
  double period_mean_s = 0, period_sd_ms = 0;
  double startup_ms = 0, probe_ms = 0;
};

// Intervals between the writes to output port 0 in a board trace.
void port0_period(const std::string& trace, RunFigures& f) {
  std::istringstream in(trace);
  std::string line;
  std::vector<double> times;
  while (std::getline(in, line)) {
    if (line.find(" lgI2cWriteByteData(1, 2, ") != std::string::npos) {
      times.push_back(std::strtod(line.c_str(), nullptr));
    }
  }
  if (times.size() < 3) return;
  std::vector<double> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  double sum = 0;
  for (double g : gaps) sum += g;
  f.period_mean_s = sum / static_cast<double>(gaps.size());
  double sq = 0;
  for (double g : gaps) sq += (g - f.period_mean_s) * (g - f.period_mean_s);
  f.period_sd_ms = std::sqrt(sq / static_cast<double>(gaps.size())) * 1000;
}

RunFigures one_run(const Paths& paths, double window_s, int changes, unsigned seed) {
  RunFigures f;
  char dir_template[] = "/tmp/cat9555-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string fifo = dir + "/control";
  const std::string trace = dir + "/trace";

  const pid_t c_loop = spawn({paths.sleep_loop}, {}, -1);
  const pid_t python = spawn({"/usr/bin/env", "python3", paths.python_script}, {}, -1);
  // A second program, traced, for the period of port 0, so that the trace's
  // writes stay off the measured one.
  const pid_t traced = spawn({paths.program}, {"LGPIO_SIM_TRACE=" + trace}, -1);

  int out[2];
  if (pipe(out) != 0) std::perror("pipe");
  const auto start = Clock::now();
  const pid_t program = spawn({paths.program}, {"LGPIO_SIM_CONTROL=" + fifo}, out[1]);
  close(out[1]);
  LineReader reader(out[0], start);
  f.probe_ms = reader.wait_for("open pi", 5) * 1000;
  f.startup_ms = reader.wait_for("cfg_port1:", 5) * 1000;

  for (int i = 0; i < 500 && access(fifo.c_str(), F_OK) != 0; ++i) sleep_seconds(0.01);
  const int control = open(fifo.c_str(), O_WRONLY);
  if (control < 0) std::perror(fifo.c_str());
  const auto command = [control](const std::string& text) {
    const std::string line = text + "\n";
    if (write(control, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::perror("control");
    }
  };
  command("wiring off");  // port 1 follows the bench alone
  sleep_seconds(0.5);

  const auto window_start = Clock::now();
  const double main0 = main_thread_cpu_ms(program), process0 = process_cpu_ms(program);
  const double c0 = process_cpu_ms(c_loop), python0 = process_cpu_ms(python);

  // Changes at random phases to the 20 ms tick, each to a new value.
  std::mt19937 random(seed);
  // The gaps average under window / changes, so that all of them fit.
  const double mean_gap = 0.95 * window_s / changes;
  std::uniform_real_distribution<double> gap(0.5 * mean_gap, 1.5 * mean_gap);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::pair<double, int>> sent;
  int value = 0xff;
  for (int i = 0; i < changes && seconds_between(window_start, Clock::now()) < window_s; ++i) {
    sleep_seconds(gap(random));
    int next = value;
    while (next == value) next = byte(random);
    value = next;
    char text[16];
    std::snprintf(text, sizeof text, "p1 0x%02x", value);
    sent.emplace_back(seconds_between(start, Clock::now()), value);
    command(text);
  }
  sleep_seconds(window_s - seconds_between(window_start, Clock::now()));
  sleep_seconds(0.1);  // the last change's report

  const double wall_ms = seconds_between(window_start, Clock::now()) * 1000;
  f.main_cpu = (main_thread_cpu_ms(program) - main0) / wall_ms * 100;
  f.process_cpu = (process_cpu_ms(program) - process0) / wall_ms * 100;
  f.c_cpu = (process_cpu_ms(c_loop) - c0) / wall_ms * 100;
  f.python_cpu = (process_cpu_ms(python) - python0) / wall_ms * 100;
  f.rss = peak_resident_mib(program);
  f.c_rss = peak_resident_mib(c_loop);
  f.python_rss = peak_resident_mib(python);

  close(control);
  for (pid_t pid : {program, traced, c_loop, python}) stop(pid);

  const auto lines = reader.lines();
  for (const auto& [at, v] : sent) {
    char expected[24];
    std::snprintf(expected, sizeof expected, "port 1:%x\r", v);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
      return l.first >= at && l.second == expected;
    });
    if (line == lines.end()) {
      ++f.lost;
    } else {
      f.latencies_ms.push_back((line->first - at) * 1000);
    }
  }
  port0_period(read_file(trace), f);
  std::filesystem::remove_all(dir);
  return f;
}

// ---- Virtual time ----

double virtual_rate(const std::string& program, bool busy) {
  char dir_template[] = "/tmp/cat9555-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string scenario = dir + "/scenario";
  {
    std::ofstream file(scenario);
    file << "clock virtual\n";
    if (busy) {
      // Port 1 changes ten times a second, each change printed.
      file << "at 0 wiring off\n";
      for (int i = 1; i < 36000; ++i) file << "at " << i * 0.1 << " p1 " << (i % 2 ? 0 : 255) << "\n";
    }
    file << "at 3600 end\n";
  }
  const auto start = Clock::now();
  const pid_t pid = spawn({program}, {"LGPIO_SIM_SCENARIO=" + scenario}, -1);
  waitpid(pid, nullptr, 0);
  const double wall = seconds_between(start, Clock::now());
  std::filesystem::remove_all(dir);
  return 3600.0 / wall;
}

// ---- The table ----

struct Spread {
  double median, low, high;
};

Spread spread_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {0, 0, 0};
  return {v[v.size() / 2], v.front(), v.back()};
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
  return v[at];
}

template <typename Get>
Spread across(const std::vector<RunFigures>& runs, Get get) {
  std::vector<double> values;
  for (const RunFigures& r : runs) values.push_back(get(r));
  return spread_of(values);
}

std::string text_of(Spread s, const char* format) {
  char m[32], l[32], h[32], out[128];
  std::snprintf(m, sizeof m, format, s.median);
  std::snprintf(l, sizeof l, format, s.low);
  std::snprintf(h, sizeof h, format, s.high);
  std::snprintf(out, sizeof out, "%s (%s..%s)", m, l, h);
  return out;
}

void row(const char* figure, const std::string& measured, const std::string& reference,
         const std::string& ratio, const char* target, bool met) {
  std::printf("| %s | %s | %s | %s | %s | %s |\n", figure, measured.c_str(), reference.c_str(),
              ratio.c_str(), target, met ? "met" : "MISSED");
}

std::string ratio_text(double r) {
  char out[32];
  std::snprintf(out, sizeof out, "%.2fx", r);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PROGRAM SLEEP_LOOP PYTHON_SCRIPT [SECONDS [RUNS]]\n", argv[0]);
    return 2;
  }
  const Paths paths{argv[1], argv[2], argv[3]};
  const double window_s = argc > 4 ? std::atof(argv[4]) : 60;
  const int run_count = argc > 5 ? std::atoi(argv[5]) : 3;
  const int changes = std::max(10, static_cast<int>(window_s * 210 / 60));
  signal(SIGPIPE, SIG_IGN);

  double load[3] = {0, 0, 0};
  std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::gmtime(&now));
  std::printf("monitor bench, %s UTC: %u cores, load %.2f %.2f %.2f; %d runs of %.0f s\n\n", date,
              std::thread::hardware_concurrency(), load[0], load[1], load[2], run_count,
              window_s);

  std::vector<RunFigures> runs;
  for (int i = 0; i < run_count; ++i) runs.push_back(one_run(paths, window_s, changes, 1234 + i));

  std::vector<double> idle, busy;
  for (int i = 0; i < run_count; ++i) {
    idle.push_back(virtual_rate(paths.program, false));
    busy.push_back(virtual_rate(paths.program, true));
  }

  std::printf("Median of %d runs, (lowest..highest).\n\n", run_count);
  std::printf("| figure | measured | reference, same run | ratio | target | |\n");
  std::printf("|---|---|---|---|---|---|\n");

  const Spread main_cpu = across(runs, [](const RunFigures& r) { return r.main_cpu; });
  const Spread c_cpu = across(runs, [](const RunFigures& r) { return r.c_cpu; });
  const Spread main_ratio =
      across(runs, [](const RunFigures& r) { return r.main_cpu / r.c_cpu; });
  row("CPU, main thread", text_of(main_cpu, "%.3f %%"), "C sleep loop " + text_of(c_cpu, "%.3f %%"),
      ratio_text(main_ratio.median), "<= 0.1 %, <= 2x the C loop",
      main_cpu.median <= 0.1 && main_ratio.median <= 2);

  const Spread process_cpu = across(runs, [](const RunFigures& r) { return r.process_cpu; });
  const Spread python_cpu = across(runs, [](const RunFigures& r) { return r.python_cpu; });
  const Spread process_ratio =
      across(runs, [](const RunFigures& r) { return r.process_cpu / r.python_cpu; });
  row("CPU, whole process", text_of(process_cpu, "%.2f %%"),
      "Python sleep loop " + text_of(python_cpu, "%.3f %%"), ratio_text(process_ratio.median),
      "reported", true);

  const Spread rss = across(runs, [](const RunFigures& r) { return r.rss; });
  const Spread c_rss = across(runs, [](const RunFigures& r) { return r.c_rss; });
  const Spread python_rss = across(runs, [](const RunFigures& r) { return r.python_rss; });
  row("resident memory (VmHWM)", text_of(rss, "%.2f MiB"),
      "C loop " + text_of(c_rss, "%.2f") + ", Python " + text_of(python_rss, "%.2f"),
      ratio_text(rss.median / python_rss.median) + " of Python", "<= 4 MiB", rss.median <= 4);

  std::vector<double> all;
  int lost = 0;
  for (const RunFigures& r : runs) {
    all.insert(all.end(), r.latencies_ms.begin(), r.latencies_ms.end());
    lost += r.lost;
  }
  const Spread period = across(runs, [](const RunFigures& r) { return r.period_mean_s; });
  const Spread period_sd = across(runs, [](const RunFigures& r) { return r.period_sd_ms; });
  const double tick_ms = period.median * 1000 / 50;
  const Spread p50 = across(runs, [](const RunFigures& r) { return percentile(r.latencies_ms, 0.5); });
  const Spread p99 = across(runs, [](const RunFigures& r) { return percentile(r.latencies_ms, 0.99); });
  char tick[48];
  std::snprintf(tick, sizeof tick, "tick %.2f ms", tick_ms);
  row("report latency p50", text_of(p50, "%.2f ms"), tick, ratio_text(p50.median / tick_ms),
      "<= 11 ms", p50.median <= 11);
  char count[64];
  std::snprintf(count, sizeof count, "%zu changes, %d not reported", all.size(), lost);
  row("report latency p99", text_of(p99, "%.2f ms"), count, ratio_text(p99.median / tick_ms),
      "<= 21 ms", p99.median <= 21 && lost == 0);
  row("period of port 0", text_of(period, "%.4f s") + ", sd " + text_of(period_sd, "%.2f ms"),
      "1.000 s", ratio_text(period.median), "within 1 % of 1.000 s",
      std::fabs(period.median - 1.0) <= 0.01);

  const Spread startup = across(runs, [](const RunFigures& r) { return r.startup_ms; });
  const Spread probe = across(runs, [](const RunFigures& r) { return r.probe_ms; });
  row("start-up, exec to cfg_port1", text_of(startup, "%.1f ms"),
      "to the probe's message " + text_of(probe, "%.1f ms"), ratio_text(probe.median / startup.median) + " probe",
      "reported", true);

  const Spread idle_rate = spread_of(idle);
  const Spread busy_rate = spread_of(busy);
  row("virtual time, idle loop", text_of(idle_rate, "%.0f s/s"), "1 simulated hour",
      ratio_text(idle_rate.median / 1800), ">= 1,800 s/s", idle_rate.median >= 1800);
  row("virtual time, busy loop", text_of(busy_rate, "%.0f s/s"), "10 changes a second",
      ratio_text(busy_rate.median / 1800), ">= 1,800 s/s", busy_rate.median >= 1800);
  return 0;
}
