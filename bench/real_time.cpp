/*
 * Takes one real-time measurement, with the reference loops, the bare board and two copies of each
 * build running at once, so that they share the machine's load. The untraced copies get changes of
 * port 1 through a FIFO, and the times these were sent are later matched to the stamped output for
 * latency and losses. The traced copies supply the bus rates and port 0's period from their trace
 * files. Order matters: CPU counters are read at both ends of the window while the processes still
 * live, and a trace is read only after its program has ended.
 */
#include "bench/real_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include "bench/line_clock.h"
#include "bench/proc_stats.h"
#include "bench/tick_meter.h"
#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_line.h"

namespace bench {

namespace {

// Room beyond the window for start-up and the end of a run.
constexpr double kSlackS = 30;
constexpr int64_t kTraceLimitBytes = int64_t{64} << 20;
// The loop runs from here on; the transfers before are the start-up's.
constexpr double kLoopStartsS = 0.5;

double seconds_since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void sleep_seconds(double s) {
  if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

std::unique_ptr<support::Child> start(std::vector<std::string> argv,
                                      const support::Settings& settings, double wall_s,
                                      support::Stream out = support::Stream::null()) {
  support::Launch command;
  command.argv = std::move(argv);
  command.env = support::environment_with(settings, {"LGPIO_SIM_"});
  command.out = std::move(out);
  command.err = support::Stream::null();
  command.limits.wall_s = wall_s;
  command.limits.file_bytes = kTraceLimitBytes;
  return std::make_unique<support::Child>(command);
}

// A build's program as the bench measures it: untraced, its output stamped
// line by line, port 1 driven through its control FIFO.
struct Measured {
  // Members are destroyed in reverse order, so the LineClock joins its reading thread before the
  // child it refers to goes away.
  std::unique_ptr<support::Child> child;
  std::unique_ptr<LineClock> lines;
  Clock::time_point started;
  std::string fifo;
  int control = -1;
  std::vector<std::pair<double, int>> sent;  // seconds from its start, value
};

// Port 0's period and the bus's traffic besides port 0 (its writes and the
// read-back of configuration port 0 after each) from a traced run.
void from_trace(const std::string& text, BuildFigures& f) {
  std::vector<double> writes;
  int read_backs = 0;
  int others = 0;
  double last = 0;
  for (const support::TraceLine& line : support::parse_trace(text)) {
    // Taken from every line, before the filter below, so that the span reaches to the end of the
    // trace even when the bus falls quiet.
    last = line.time;
    const support::trace::Call* call = line.call();
    if (line.time < kLoopStartsS || call == nullptr || call->name.rfind("lgI2c", 0) != 0) continue;
    if (call->name == "lgI2cWriteByteData" && call->arg(0) == 1 && call->arg(1) == 2) {
      writes.push_back(line.time);
    } else if (call->name == "lgI2cReadByteData" && call->arg(0) == 1 && call->arg(1) == 6) {
      ++read_backs;
    } else {
      ++others;
    }
  }
  // With a last line at 62 s the span is 61.5 s, and 123 other transfers make 2 per s.
  const double span = last - kLoopStartsS;
  if (span <= 0) return;
  f.idle_transfers_per_s = others / span;
  f.port0_writes_per_s = static_cast<double>(writes.size()) / span;
  f.read_backs_per_s = read_backs / span;
  // Two gaps are the least that can show a spread; with fewer, the period and its deviation keep
  // their initial values.
  if (writes.size() < 3) return;
  std::vector<double> gaps;
  for (size_t i = 1; i < writes.size(); ++i) gaps.push_back(writes[i] - writes[i - 1]);
  double sum = 0;
  for (double g : gaps) sum += g;
  f.period_s = sum / static_cast<double>(gaps.size());
  double squares = 0;
  for (double g : gaps) squares += (g - f.period_s) * (g - f.period_s);
  // The deviation divides by the number of gaps: gaps of 1.00 and 1.02 s have a mean of 1.01 s and
  // a deviation of 10 ms.
  f.period_sd_ms = std::sqrt(squares / static_cast<double>(gaps.size())) * 1000;
}

void match_reports(const std::vector<StampedLine>& lines,
                   const std::vector<std::pair<double, int>>& sent, BuildFigures& f) {
  for (const auto& [at, value] : sent) {
    char expected[24];
    // The text must match exactly: hex digits in lower case without a leading zero, so 5 is "port
    // 1:5", and the '\r' that LineClock leaves when it strips only the '\n'.
    std::snprintf(expected, sizeof expected, "port 1:%x\r", value);
    // `at` copied into the lambda: clang 14 cannot capture a structured binding.
    const auto line = std::find_if(lines.begin(), lines.end(), [&, at = at](const StampedLine& l) {
      return l.at_s >= at && l.text == expected;
    });
    if (line == lines.end()) {
      ++f.lost;
    } else {
      // Both times count from the program's own start, so a change sent at 3.000 s and reported at
      // 3.012 s gives 12 ms.
      f.latencies_ms.push_back((line->at_s - at) * 1000);
    }
  }
}

}  // namespace

RunFigures run_real_time(const RealTimeSetup& setup) {
  RunFigures figures;
  figures.builds.resize(setup.builds.size());
  const support::TempDir dir("cat9555-bench");
  const double wall_s = setup.window_s + kSlackS;
  // The bench alone drives port 1 (the measured programs are told through
  // their FIFO, so that no scenario file is parsed there); the traced copies
  // end, flushing their trace, when the window is over.
  char end[64];
  // A window of 60 s writes "at 62.0 end" for the traced copies.
  std::snprintf(end, sizeof end, "at 0 wiring off\nat %.1f end\n", setup.window_s + 2);
  const std::string traced_scenario = dir.write("traced", end);

  auto c_loop = start({setup.sleep_loop}, {}, wall_s);
  auto python = start({setup.python, setup.python_script}, {}, wall_s);
  auto board =
      start({setup.board_alone}, {{"LGPIO_SIM_CONTROL", dir.file("control-board")}}, wall_s);
  std::vector<std::unique_ptr<support::Child>> traced;
  for (const Build& build : setup.builds) {
    traced.push_back(start(support::program_argv(build.program),
                           {{"LGPIO_SIM_SCENARIO", traced_scenario},
                            {"LGPIO_SIM_TRACE", dir.file("trace-" + build.name)},
                            {"LGPIO_SIM_CONTROL", "off"}},
                           wall_s));
  }
  std::vector<Measured> measured(setup.builds.size());
  for (size_t i = 0; i < setup.builds.size(); ++i) {
    Measured& m = measured[i];
    m.fifo = dir.file("control-" + setup.builds[i].name);
    // Taken before the launch, so that the start-up figures include creating the process.
    m.started = Clock::now();
    m.child = start(support::program_argv(setup.builds[i].program), {{"LGPIO_SIM_CONTROL", m.fifo}},
                    wall_s, support::Stream::pipe());
    m.lines = std::make_unique<LineClock>(*m.child, m.started);
  }
  for (size_t i = 0; i < measured.size(); ++i) {
    Measured& m = measured[i];
    // Waiting for the builds in turn does not distort their figures, because the stamps were made
    // on arrival and wait_for() also searches earlier lines. A line missing after 5 s leaves -1000
    // here.
    figures.builds[i].probe_ms = m.lines->wait_for("open pi", 5) * 1000;
    figures.builds[i].startup_ms = m.lines->wait_for("cfg_port1:", 5) * 1000;
    // The FIFO may not exist yet: 500 tries of 10 ms give it about 5 s to appear.
    for (int tries = 0; tries < 500 && access(m.fifo.c_str(), F_OK) != 0; ++tries) {
      sleep_seconds(0.01);
    }
    // Opening a FIFO for writing alone blocks until a reader has it open.
    m.control = open(m.fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (m.control < 0) std::perror(m.fifo.c_str());
    constexpr char kUnplug[] = "wiring off\n";
    if (write(m.control, kUnplug, sizeof kUnplug - 1) != sizeof kUnplug - 1) std::perror("control");
  }
  sleep_seconds(0.5);

  const pid_t c_pid = c_loop->pid();
  const pid_t python_pid = python->pid();
  const auto window_start = Clock::now();
  std::vector<double> main0, process0;
  for (const Measured& m : measured) {
    // Baselines, subtracted after the window so that CPU spent on start-up does not count.
    main0.push_back(main_thread_cpu_ms(m.child->pid()));
    process0.push_back(process_cpu_ms(m.child->pid()));
  }
  const double c0 = process_cpu_ms(c_pid), python0 = process_cpu_ms(python_pid);
  TickMeter tick;

  // Changes at random phases to the tick, each to a new value; the gaps
  // average under window / changes, so that all of them fit.
  std::mt19937 random(setup.seed);
  // A window of 60 s with 210 changes has a mean gap of 0.271 s, drawn from 0.136 to 0.407 s, and
  // the changes take about 57 s.
  const double mean_gap = 0.95 * setup.window_s / setup.changes;
  std::uniform_real_distribution<double> gap(0.5 * mean_gap, 1.5 * mean_gap);
  std::uniform_int_distribution<int> byte(0, 255);
  int value = 0xff;
  for (int i = 0; i < setup.changes && seconds_since(window_start) < setup.window_s; ++i) {
    sleep_seconds(gap(random));
    // Drawn again until it differs, since sending the same value twice would leave no change to
    // report. Starting from 0xff, the first change is never 0xff.
    int next = value;
    while (next == value) next = byte(random);
    value = next;
    char line[16];
    const int length = std::snprintf(line, sizeof line, "p1 0x%02x\n", value);
    for (Measured& m : measured) {
      // Stamped before the write, so that the latency includes the delivery through the FIFO and
      // no report can seem to precede its change.
      m.sent.emplace_back(seconds_since(m.started), value);
      if (write(m.control, line, static_cast<size_t>(length)) != length) std::perror("control");
    }
  }
  // When the changes have already used up the window this is negative, and sleep_seconds() returns
  // at once.
  sleep_seconds(setup.window_s - seconds_since(window_start));
  figures.tick_ms = tick.stop();
  sleep_seconds(0.1);  // the last change's report

  // Measured after the extra 0.1 s, because the CPU counters ran through it too: 601 ms of CPU
  // over 60,100 ms is 1 %.
  const double wall_ms = seconds_since(window_start) * 1000;
  for (size_t i = 0; i < measured.size(); ++i) {
    const pid_t pid = measured[i].child->pid();
    figures.builds[i].main_cpu = (main_thread_cpu_ms(pid) - main0[i]) / wall_ms * 100;
    figures.builds[i].process_cpu = (process_cpu_ms(pid) - process0[i]) / wall_ms * 100;
    figures.builds[i].rss = peak_resident_mib(pid);
  }
  figures.c_cpu = (process_cpu_ms(c_pid) - c0) / wall_ms * 100;
  figures.python_cpu = (process_cpu_ms(python_pid) - python0) / wall_ms * 100;
  figures.c_rss = peak_resident_mib(c_pid);
  // Stays 0 when the process has gone, which bench_main() takes as a Python loop that did not run.
  figures.python_rss = peak_resident_mib(python_pid);
  figures.board_rss = peak_resident_mib(board->pid());

  for (size_t i = 0; i < measured.size(); ++i) {
    close(measured[i].control);
    // stop() joins the reading thread before it copies the lines, so no line is added while they
    // are matched.
    match_reports(measured[i].lines->stop(), measured[i].sent, figures.builds[i]);
  }
  for (size_t i = 0; i < traced.size(); ++i) {
    // The trace is complete only once the program has ended. A bad ending is reported, but
    // whatever trace there is still gets parsed.
    const support::Outcome outcome = traced[i]->wait();
    if (!outcome.exited_with(0)) {
      std::fprintf(stderr, "monitor_bench: the traced %s program: %s\n",
                   setup.builds[i].name.c_str(), outcome.describe().c_str());
    }
    from_trace(support::read_file(dir.file("trace-" + setup.builds[i].name)), figures.builds[i]);
  }
  return figures;
}

}  // namespace bench
