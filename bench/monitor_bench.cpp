// What the monitor costs while it waits and how fast it reports, for both
// ways of watching INT (ALERT: lgpio's alert thread; LEVEL: GPIO 4 read
// once a tick), on the simulated board in real time, side by side in each
// run with a C loop and a Python loop that only sleep 20 ms; then each
// build for one simulated hour in virtual time. Every target is judged
// against references measured in the same run.
//
//   monitor_bench ALERT_PROGRAM LEVEL_PROGRAM SLEEP_LOOP BOARD_ALONE PYTHON_SCRIPT
//                 [SECONDS [RUNS]]
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/real_time.h"
#include "bench/spread.h"
#include "bench/virtual_rate.h"
#include "tests/support/chatter_run.h"

namespace bench {

namespace {

constexpr int kTicksPerPeriod = 50;
constexpr double kVirtualTarget = 1800;  // simulated seconds per wall second

// The first executable NAME in PATH's directories, or "" when none is.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

struct Virtual {
  double idle = 0, busy = 0;
};

// The tick's rate while a pin of port 1 chatters in real time, against the
// quiet seconds of the same run, to within a few per cent.
constexpr double kChatterRateTolerance = 0.05;

struct Chatter {
  std::string hz;
  std::vector<support::ChatterRun> runs[2];  // per build
};

void row(const char* figure, const std::string& build, const std::string& measured,
         const std::string& reference, const std::string& ratio, const std::string& target,
         const std::string& verdict) {
  std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", figure, build.c_str(), measured.c_str(),
              reference.c_str(), ratio.c_str(), target.c_str(), verdict.c_str());
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

class Table {
 public:
  Table(const std::vector<RunFigures>& runs, size_t build, std::string name)
      : runs_(runs), b_(build), name_(std::move(name)), level_(name_ == "LEVEL") {}

  Spread of(const std::function<double(const BuildFigures&)>& get) const {
    return across<RunFigures>(runs_, [&](const RunFigures& r) { return get(r.builds[b_]); });
  }
  Spread with_run(const std::function<double(const RunFigures&, const BuildFigures&)>& get) const {
    return across<RunFigures>(runs_, [&](const RunFigures& r) { return get(r, r.builds[b_]); });
  }
  Spread runs(const std::function<double(const RunFigures&)>& get) const {
    return across<RunFigures>(runs_, get);
  }

  void cpu_main() const {
    const Spread cpu = of([](const BuildFigures& f) { return f.main_cpu; });
    const Spread c = runs([](const RunFigures& r) { return r.c_cpu; });
    const double ratio = with_run([](const RunFigures& r, const BuildFigures& f) {
                           return f.main_cpu / r.c_cpu;
                         }).median;
    if (level_) {
      row("CPU, main thread", name_, text_of(cpu, 3, " %"), "C loop " + text_of(c, 3, " %"),
          ratio_text(ratio), "<= 2x the C loop", verdict(ratio <= 2));
      return;
    }
    const bool absolute = cpu.median <= 0.1;
    row("CPU, main thread", name_, text_of(cpu, 3, " %"), "C loop " + text_of(c, 3, " %"),
        ratio_text(ratio), "<= 2x the C loop, <= 0.1 %",
        ratio <= 2 ? (absolute ? "met" : "ratio met, absolute missed") : "MISSED");
  }

  void cpu_process() const {
    const Spread cpu = of([](const BuildFigures& f) { return f.process_cpu; });
    const Spread python = runs([](const RunFigures& r) { return r.python_cpu; });
    const double of_python = with_run([](const RunFigures& r, const BuildFigures& f) {
                               return f.process_cpu / r.python_cpu;
                             }).median;
    const double of_c = with_run([](const RunFigures& r, const BuildFigures& f) {
                          return f.process_cpu / r.c_cpu;
                        }).median;
    const std::string ratios = ratio_text(of_python) + " Python, " + ratio_text(of_c) + " C";
    row("CPU, whole process", name_, text_of(cpu, 3, " %"),
        "Python loop " + text_of(python, 3, " %"), ratios,
        level_ ? "<= the Python loop, <= 3.5x the C loop" : "reported",
        level_ ? verdict(of_python <= 1 && of_c <= 3.5) : "");
  }

  void memory() const {
    const Spread rss = of([](const BuildFigures& f) { return f.rss; });
    const Spread c = runs([](const RunFigures& r) { return r.c_rss; });
    const Spread python = runs([](const RunFigures& r) { return r.python_rss; });
    const Spread board = runs([](const RunFigures& r) { return r.board_rss; });
    const Spread own =
        with_run([](const RunFigures& r, const BuildFigures& f) { return f.rss - r.board_rss; });
    const double limit = level_ ? 3 : 4;
    row("resident memory (VmHWM)", name_, text_of(rss, 2, " MiB"),
        "C loop " + text_of(c, 2) + ", Python " + text_of(python, 2) + ", the board alone " +
            text_of(board, 2),
        ratio_text(rss.median / python.median) + " Python; " + text_of(own, 2, " MiB") +
            " over the board",
        level_ ? "<= 3 MiB" : "<= 4 MiB", verdict(rss.median <= limit));
  }

  void latency() const {
    const Spread tick = runs([](const RunFigures& r) { return r.tick_ms; });
    const Spread p50 = of([](const BuildFigures& f) { return percentile(f.latencies_ms, 0.5); });
    const Spread p99 = of([](const BuildFigures& f) { return percentile(f.latencies_ms, 0.99); });
    const double p50_ticks = with_run([](const RunFigures& r, const BuildFigures& f) {
                               return percentile(f.latencies_ms, 0.5) / r.tick_ms;
                             }).median;
    const double p99_ticks = with_run([](const RunFigures& r, const BuildFigures& f) {
                               return percentile(f.latencies_ms, 0.99) / r.tick_ms;
                             }).median;
    size_t changes = 0;
    int lost = 0;
    for (const RunFigures& r : runs_) {
      changes += r.builds[b_].latencies_ms.size() + static_cast<size_t>(r.builds[b_].lost);
      lost += r.builds[b_].lost;
    }
    // Half a tick by construction (the phase of a change to the tick is
    // uniform); over a run's 210 changes its median spreads by about 0.035
    // ticks either way, too wide for a target close to 0.5: reported only.
    row("report latency p50", name_, text_of(p50, 2, " ms"), "tick " + text_of(tick, 2, " ms"),
        ratio_text(p50_ticks) + " tick", "reported", "");
    char count[64];
    std::snprintf(count, sizeof count, "%zu changes, %d not reported", changes, lost);
    row("report latency p99", name_, text_of(p99, 2, " ms"), count, ratio_text(p99_ticks) + " tick",
        "<= 1.05 ticks, none lost", verdict(p99_ticks <= 1.05 && lost == 0));
  }

  void period() const {
    const Spread period = of([](const BuildFigures& f) { return f.period_s; });
    const Spread sd = of([](const BuildFigures& f) { return f.period_sd_ms; });
    const Spread ticks =
        runs([](const RunFigures& r) { return r.tick_ms * kTicksPerPeriod / 1000; });
    const double ratio = with_run([](const RunFigures& r, const BuildFigures& f) {
                           return f.period_s / (r.tick_ms * kTicksPerPeriod / 1000);
                         }).median;
    row("period of port 0", name_, text_of(period, 4, " s") + ", sd " + text_of(sd, 2, " ms"),
        "50 ticks " + text_of(ticks, 4, " s"), ratio_text(ratio), "within 1 % of 50 ticks",
        verdict(std::fabs(ratio - 1) <= 0.01));
  }

  void idle_bus() const {
    const Spread transfers = of([](const BuildFigures& f) { return f.idle_transfers_per_s; });
    const Spread writes = of([](const BuildFigures& f) { return f.port0_writes_per_s; });
    row("I2C transfers/s, port 1 idle", name_, text_of(transfers, 1),
        "besides port 0's writes, " + text_of(writes, 2) + "/s", "", level_ ? "0" : "reported",
        level_ ? verdict(transfers.high == 0) : "");
  }

  void startup() const {
    const Spread startup = of([](const BuildFigures& f) { return f.startup_ms; });
    const Spread probe = of([](const BuildFigures& f) { return f.probe_ms; });
    row("start-up, exec to cfg_port1", name_, text_of(startup, 1, " ms"),
        "to the probe's line " + text_of(probe, 1, " ms"),
        ratio_text(probe.median / startup.median) + " probe", "reported", "");
  }

  void virtual_time(const std::vector<Virtual>& rates) const {
    std::vector<double> idle, busy;
    for (const Virtual& v : rates) {
      idle.push_back(v.idle);
      busy.push_back(v.busy);
    }
    const Spread i = spread_of(idle), b = spread_of(busy);
    row("virtual time, idle", name_, text_of(i, 0, " s/s"), "1 simulated hour",
        ratio_text(i.median / kVirtualTarget), ">= 1,800 s/s", verdict(i.low >= kVirtualTarget));
    row("virtual time, busy", name_, text_of(b, 0, " s/s"), "10 changes a second",
        ratio_text(b.median / kVirtualTarget), ">= 1,800 s/s", verdict(b.low >= kVirtualTarget));
  }

 private:
  const std::vector<RunFigures>& runs_;
  size_t b_;
  std::string name_;
  bool level_;
};

int bench_main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s ALERT_PROGRAM LEVEL_PROGRAM SLEEP_LOOP BOARD_ALONE PYTHON_SCRIPT "
                 "[SECONDS [RUNS]]\n",
                 argv[0]);
    return 2;
  }
  RealTimeSetup setup;
  setup.builds = {{"ALERT", argv[1]}, {"LEVEL", argv[2]}};
  setup.sleep_loop = argv[3];
  setup.board_alone = argv[4];
  setup.python_script = argv[5];
  setup.python = on_path("python3");
  if (setup.python.empty()) {
    std::fprintf(stderr,
                 "monitor_bench: python3 is not on PATH, and the Python loop is one of the "
                 "references (apt install python3)\n");
    return 1;
  }
  setup.window_s = argc > 6 ? std::atof(argv[6]) : 60;
  const int run_count = argc > 7 ? std::atoi(argv[7]) : 3;
  if (!(setup.window_s >= 2) || run_count < 1) {
    std::fprintf(stderr, "monitor_bench: SECONDS must be 2 or more and RUNS 1 or more\n");
    return 2;
  }
  setup.changes = std::max(10, static_cast<int>(setup.window_s * 210 / 60));
  signal(SIGPIPE, SIG_IGN);

  double load[3] = {0, 0, 0};
  std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::gmtime(&now));
  std::printf("monitor bench, %s UTC: %u cores, load %.2f %.2f %.2f; %d runs of %.0f s\n", date,
              std::thread::hardware_concurrency(), load[0], load[1], load[2], run_count,
              setup.window_s);

  std::vector<RunFigures> runs;
  for (int i = 0; i < run_count; ++i) {
    std::printf(
        "run %d of %d: %.0f s in real time, ALERT and LEVEL beside the C and Python loops\n", i + 1,
        run_count, setup.window_s);
    std::fflush(stdout);
    setup.seed = 1234 + static_cast<unsigned>(i);
    runs.push_back(run_real_time(setup));
    if (runs.back().python_rss == 0) {
      std::fprintf(stderr, "monitor_bench: the Python loop (%s %s) did not run\n",
                   setup.python.c_str(), setup.python_script.c_str());
      return 1;
    }
  }
  std::vector<Virtual> rates[2];
  for (int i = 0; i < run_count; ++i) {
    std::printf("virtual time %d of %d: one simulated hour, idle and busy, of each build\n", i + 1,
                run_count);
    std::fflush(stdout);
    for (size_t b = 0; b < setup.builds.size(); ++b) {
      rates[b].push_back({virtual_rate(setup.builds[b].program, false),
                          virtual_rate(setup.builds[b].program, true)});
    }
  }

  std::vector<Chatter> chatters = {{"5000000", {}}, {"50000000", {}}};
  for (int i = 0; i < run_count; ++i) {
    std::printf("chatter %d of %d: 5.5 s in real time, p1.0 chattering at 5 and 50 MHz\n", i + 1,
                run_count);
    std::fflush(stdout);
    for (Chatter& c : chatters) {
      for (size_t b = 0; b < setup.builds.size(); ++b) {
        c.runs[b].push_back(support::run_with_chatter(setup.builds[b].program, c.hz));
      }
    }
  }

  std::printf("\nMedian of %d runs (lowest..highest); ratios are medians of each run's own.\n\n",
              run_count);
  std::printf("| figure | build | measured | reference, same run | ratio | target | |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  const Table tables[2] = {{runs, 0, "ALERT"}, {runs, 1, "LEVEL"}};
  for (const Table& t : tables) t.cpu_main();
  for (const Table& t : tables) t.cpu_process();
  for (const Table& t : tables) t.memory();
  for (const Table& t : tables) t.latency();
  for (const Table& t : tables) t.period();
  for (const Table& t : tables) t.idle_bus();
  for (const Table& t : tables) t.startup();
  for (size_t b = 0; b < 2; ++b) tables[b].virtual_time(rates[b]);
  for (const Chatter& c : chatters) {
    for (size_t b = 0; b < setup.builds.size(); ++b) {
      const Spread during = across<support::ChatterRun>(
          c.runs[b], [](const support::ChatterRun& r) { return r.during * 1e3; });
      const Spread quiet = across<support::ChatterRun>(
          c.runs[b], [](const support::ChatterRun& r) { return (r.before + r.after) / 2 * 1e3; });
      const Spread ratio = across<support::ChatterRun>(
          c.runs[b], [](const support::ChatterRun& r) { return r.rate_ratio(); });
      const std::string figure = "tick rate, p1.0 chattering at " + c.hz + " Hz";
      row(figure.c_str(), setup.builds[b].name, text_of(during, 3, " ms"), text_of(quiet, 3, " ms"),
          number(ratio.median, 4) + " (" + number(ratio.low, 4) + ".." + number(ratio.high, 4) +
              ")",
          "1 ± " + number(kChatterRateTolerance, 2),
          verdict(std::abs(ratio.median - 1) <= kChatterRateTolerance));
    }
  }
  return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) { return bench::bench_main(argc, argv); }
