// What the monitor costs while it waits and how fast it reports, for both
// ways of watching INT (ALERT: lgpio's alert thread; LEVEL: GPIO 4 read
// once a tick), on the simulated board in real time, side by side in each
// run with a C loop and a Python loop that only sleep 20 ms; then each
// build for one simulated hour in virtual time. Every target is judged
// against references measured in the same run; a ratio whose two sides are
// close (the LEVEL build against the Python loop) needs several runs, each a
// pair measured at once: it is met when every run's ratio is within the
// target, missed when every run's is beyond it, and not judged when the runs
// fall on both sides, which this machine then cannot separate. Exits 1 when
// a judged target is missed, unless --explore.
//
//   monitor_bench [--explore] ALERT_PROGRAM LEVEL_PROGRAM SLEEP_LOOP BOARD_ALONE
//                 PYTHON_SCRIPT [SECONDS [RUNS]]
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
#include "bench/table.h"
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
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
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

// The rows of one build in the results table: each figure's median over the
// runs with the lowest and highest, its unit, the reference measured beside
// it in the same runs, the median of each run's own ratio to that reference
// (with the lowest and highest), the target and the verdict.
class BuildRows {
 public:
  BuildRows(const std::vector<RunFigures>& runs, size_t build, std::string name, Table& table,
            Verdicts& verdicts)
      : runs_(runs),
        b_(build),
        name_(std::move(name)),
        level_(name_ == "LEVEL"),
        table_(table),
        verdicts_(verdicts) {}

  void cpu_main() const {
    const Spread cpu = of([](const BuildFigures& f) { return f.main_cpu; });
    const Spread c = runs([](const RunFigures& r) { return r.c_cpu; });
    const Spread ratio =
        with_run([](const RunFigures& r, const BuildFigures& f) { return f.main_cpu / r.c_cpu; });
    add("CPU, main thread", cpu, 3, "% of a core", "C loop " + number(c.median, 3) + " %", &ratio,
        "<= 2x the C loop", judge_ratio(ratio, 0, 2, 2));
    if (level_) return;
    // Nothing that wakes 50 times a second can use less than the C loop,
    // which does only that: a target under it is below the machine's floor.
    std::string verdict;
    if (c.median >= 0.1) {
      verdict = "not judged " +
                table_.note("The C loop, which only sleeps 20 ms, takes " + number(c.median, 3) +
                            " % of a core on this machine: a target below it "
                            "is below what 50 wake-ups a second cost here.");
    } else {
      verdict = verdicts_.judge(cpu.median <= 0.1);
    }
    add("CPU, main thread", cpu, 3, "% of a core", "", nullptr, "<= 0.1 %", verdict);
  }

  void cpu_process() const {
    const Spread cpu = of([](const BuildFigures& f) { return f.process_cpu; });
    const Spread python = runs([](const RunFigures& r) { return r.python_cpu; });
    const Spread c = runs([](const RunFigures& r) { return r.c_cpu; });
    const Spread of_python = with_run(
        [](const RunFigures& r, const BuildFigures& f) { return f.process_cpu / r.python_cpu; });
    const Spread of_c = with_run(
        [](const RunFigures& r, const BuildFigures& f) { return f.process_cpu / r.c_cpu; });
    add("CPU, whole process", cpu, 3, "% of a core",
        "Python loop " + number(python.median, 3) + " %", &of_python,
        level_ ? "<= 1x the Python loop" : "reported",
        level_ ? judge_ratio(of_python, 0, 1, 2) : "");
    add("CPU, whole process", cpu, 3, "% of a core", "C loop " + number(c.median, 3) + " %", &of_c,
        level_ ? "<= 3.5x the C loop" : "reported",
        level_ ? judge_ratio(of_c, 0, 3.5, 2) : "");
  }

  void memory() const {
    const Spread rss = of([](const BuildFigures& f) { return f.rss; });
    const Spread board = runs([](const RunFigures& r) { return r.board_rss; });
    const Spread own =
        with_run([](const RunFigures& r, const BuildFigures& f) { return f.rss - r.board_rss; });
    const Spread ratio =
        with_run([](const RunFigures& r, const BuildFigures& f) { return f.rss / r.board_rss; });
    const double limit = level_ ? 3 : 4;
    const std::string board_text = "board alone " + number(board.median, 2) + " MiB";
    std::string verdict;
    if (board.median > limit) {
      verdict =
          "not judged " + table_.note(
                              "The simulated board alone (a program that opens the chip and the "
                              "bus and only sleeps) takes " +
                              number(board.median, 2) +
                              " MiB, more than the target: its C++ runtime, which the program on "
                              "the Pi, linked to the C library liblgpio, does not carry. The row "
                              "below gives the monitor's own share.");
    } else {
      verdict = verdicts_.judge(rss.median <= limit);
    }
    add("resident memory (VmHWM)", rss, 2, "MiB", board_text, &ratio,
        "<= " + number(limit, 0) + " MiB", verdict);
    add("resident memory over the board alone", own, 2, "MiB", board_text, nullptr, "reported", "");
  }

  void latency() const {
    const Spread tick = runs([](const RunFigures& r) { return r.tick_ms; });
    const std::string tick_text = "tick " + number(tick.median, 2) + " ms " +
                                  table_.note(
                                      "The tick: what a 20 ms sleep takes on this machine "
                                      "meanwhile, measured by a thread of the bench.");
    const Spread p50 = of([](const BuildFigures& f) { return percentile(f.latencies_ms, 0.5); });
    const Spread p99 = of([](const BuildFigures& f) { return percentile(f.latencies_ms, 0.99); });
    const Spread p50_ticks = with_run([](const RunFigures& r, const BuildFigures& f) {
      return percentile(f.latencies_ms, 0.5) / r.tick_ms;
    });
    const Spread p99_ticks = with_run([](const RunFigures& r, const BuildFigures& f) {
      return percentile(f.latencies_ms, 0.99) / r.tick_ms;
    });
    add("report latency p50", p50, 2, "ms", tick_text, &p50_ticks,
        "reported " + table_.note("Half a tick by construction (a change's phase to the tick is "
                                  "uniform); the median of a run's changes spreads by about "
                                  "0.035 ticks, too wide to judge a target near 0.5."),
        "");
    add("report latency p99", p99, 2, "ms", tick_text, &p99_ticks, "<= 1.05x the tick",
        judge_ratio(p99_ticks, 0, 1.05, 2));
    std::vector<double> lost_counts;
    double sent = 0;
    for (const RunFigures& r : runs_) {
      lost_counts.push_back(r.builds[b_].lost);
      sent += static_cast<double>(r.builds[b_].latencies_ms.size() + r.builds[b_].lost);
    }
    const Spread lost = spread_of(lost_counts);
    add("changes of port 1 not reported", lost, 0, "changes a run",
        number(sent / static_cast<double>(runs_.size()), 0) + " sent a run", nullptr, "0",
        verdicts_.judge(lost.high == 0));
  }

  void period() const {
    const Spread period = of([](const BuildFigures& f) { return f.period_s; });
    const Spread sd = of([](const BuildFigures& f) { return f.period_sd_ms; });
    const Spread ticks =
        runs([](const RunFigures& r) { return r.tick_ms * kTicksPerPeriod / 1000; });
    const Spread ratio = with_run([](const RunFigures& r, const BuildFigures& f) {
      return f.period_s / (r.tick_ms * kTicksPerPeriod / 1000);
    });
    const std::string reference = "50 ticks " + number(ticks.median, 4) + " s";
    add("period of port 0", period, 4, "s", reference, &ratio, "0.990x..1.010x the 50 ticks",
        judge_ratio(ratio, 0.99, 1.01, 3), 3);
    add("period of port 0, standard deviation", sd, 2, "ms", "", nullptr, "reported", "");
  }

  void idle_bus() const {
    const Spread transfers = of([](const BuildFigures& f) { return f.idle_transfers_per_s; });
    const Spread writes = of([](const BuildFigures& f) { return f.port0_writes_per_s; });
    const Spread read_backs = of([](const BuildFigures& f) { return f.read_backs_per_s; });
    add("I2C transfers besides port 0's writes and read-backs, port 1 idle", transfers, 1, "per s",
        "port 0's writes " + number(writes.median, 2) + " per s, read-backs " +
            number(read_backs.median, 2) + " per s",
        nullptr, level_ ? "0" : "reported", level_ ? verdicts_.judge(transfers.high == 0) : "");
  }

  void startup() const {
    const Spread startup = of([](const BuildFigures& f) { return f.startup_ms; });
    const Spread probe = of([](const BuildFigures& f) { return f.probe_ms; });
    add("start-up, exec to cfg_port1", startup, 1, "ms",
        "exec to the probe's line " + number(probe.median, 1) + " ms", nullptr, "reported", "");
  }

  void virtual_time(const std::vector<Virtual>& rates) const {
    std::vector<double> idle, busy;
    for (const Virtual& v : rates) {
      idle.push_back(v.idle);
      busy.push_back(v.busy);
    }
    const std::string lowest =
        table_.note("Judged on the lowest run, not the median: every run must keep up.");
    add("virtual time, idle", spread_of(idle), 0, "simulated s per s", "one simulated hour",
        nullptr, ">= 1,800 " + lowest, verdicts_.judge(spread_of(idle).low >= kVirtualTarget));
    add("virtual time, port 1 changing 10 times a s", spread_of(busy), 0, "simulated s per s",
        "one simulated hour", nullptr, ">= 1,800 " + lowest,
        verdicts_.judge(spread_of(busy).low >= kVirtualTarget));
  }

  void chatter(const Chatter& c) const {
    const std::vector<support::ChatterRun>& runs = c.runs[b_];
    const Spread during = across<support::ChatterRun>(
        runs, [](const support::ChatterRun& r) { return r.during * 1e3; });
    const Spread quiet = across<support::ChatterRun>(
        runs, [](const support::ChatterRun& r) { return (r.before + r.after) / 2 * 1e3; });
    const Spread ratio = across<support::ChatterRun>(
        runs, [](const support::ChatterRun& r) { return r.rate_ratio(); });
    add("tick, p1.0 chattering at " + c.hz + " Hz", during, 3, "ms",
        "quiet seconds " + number(quiet.median, 3) + " ms", &ratio,
        "rate 1x +-" + number(kChatterRateTolerance * 100, 0) + " % the quiet seconds'",
        judge_ratio(ratio, 1 - kChatterRateTolerance, 1 + kChatterRateTolerance, 3), 3);
  }

 private:
  // A target set as a ratio to a reference measured beside the build, each
  // run's own: met when every run's ratio is within LOW..HIGH, MISSED when
  // every run's is beyond it, and not judged when the runs fall on both
  // sides (the two sides' spreads overlap at the target): this machine
  // cannot tell them apart there.
  std::string judge_ratio(const Spread& ratio, double low, double high, int decimals) const {
    const bool within = ratio.low >= low && ratio.high <= high;
    const bool beyond = ratio.high < low || ratio.low > high;
    if (within || beyond) return verdicts_.judge(within);
    return "not judged " +
           table_.note("The runs' ratios, " + ratio_text(ratio.low, decimals) + ".." +
                       ratio_text(ratio.high, decimals) +
                       ", fall on both sides of the target: this machine cannot separate the "
                       "two sides. Longer or more runs (BENCH_SECONDS, BENCH_RUNS) may.");
  }

  Spread of(const std::function<double(const BuildFigures&)>& get) const {
    return across<RunFigures>(runs_, [&](const RunFigures& r) { return get(r.builds[b_]); });
  }
  Spread with_run(const std::function<double(const RunFigures&, const BuildFigures&)>& get) const {
    return across<RunFigures>(runs_, [&](const RunFigures& r) { return get(r, r.builds[b_]); });
  }
  Spread runs(const std::function<double(const RunFigures&)>& get) const {
    return across<RunFigures>(runs_, get);
  }

  // A ratio judged within 1 % is printed to 0.001.
  void add(const std::string& figure, Spread value, int decimals, const std::string& unit,
           const std::string& reference, const Spread* ratio, const std::string& target,
           const std::string& verdict, int ratio_decimals = 2) const {
    table_.add({figure, name_, number(value.median, decimals),
                number(value.low, decimals) + ".." + number(value.high, decimals), unit,
                reference.empty() ? "-" : reference,
                ratio == nullptr ? "-"
                                 : ratio_text(ratio->median, ratio_decimals) + " (" +
                                       ratio_text(ratio->low, ratio_decimals) + ".." +
                                       ratio_text(ratio->high, ratio_decimals) + ")",
                target, verdict.empty() ? "-" : verdict});
  }

  const std::vector<RunFigures>& runs_;
  size_t b_;
  std::string name_;
  bool level_;
  Table& table_;
  Verdicts& verdicts_;
};

// The references themselves, measured beside the builds in each run.
void print_references(const std::vector<RunFigures>& runs) {
  Table table({"reference, beside the builds in each run", "CPU median (lowest..highest)",
               "resident memory (VmHWM) median (lowest..highest)"});
  const auto cpu = [&](double RunFigures::*field) {
    return text_of(across<RunFigures>(runs, [&](const RunFigures& r) { return r.*field; }), 3,
                   " % of a core");
  };
  const auto rss = [&](double RunFigures::*field) {
    return text_of(across<RunFigures>(runs, [&](const RunFigures& r) { return r.*field; }), 2,
                   " MiB");
  };
  table.add(
      {"C loop: sleeps 20 ms, nothing else", cpu(&RunFigures::c_cpu), rss(&RunFigures::c_rss)});
  table.add({"Python loop: the same in Python", cpu(&RunFigures::python_cpu),
             rss(&RunFigures::python_rss)});
  table.add({"board alone: the simulated board opened, then only 20 ms sleeps", "-",
             rss(&RunFigures::board_rss)});
  table.print();
}

int bench_main(int argc, char** argv) {
  // --explore: print the verdicts, but exit 0 even when a target is missed.
  const bool exploring = argc > 1 && std::string(argv[1]) == "--explore";
  if (exploring) {
    --argc;
    ++argv;
  }
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s [--explore] ALERT_PROGRAM LEVEL_PROGRAM SLEEP_LOOP BOARD_ALONE "
                 "PYTHON_SCRIPT [SECONDS [RUNS]]\n",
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
  const int run_count = argc > 7 ? std::atoi(argv[7]) : 5;
  if (!(setup.window_s >= 2) || run_count < 1) {
    std::fprintf(stderr, "monitor_bench: SECONDS must be 2 or more and RUNS 1 or more\n");
    return 2;
  }
  constexpr int kJudgedRuns = 5;
  if (run_count < kJudgedRuns && !exploring) {
    std::fprintf(stderr, "monitor_bench: judging takes %d runs or more (--explore for fewer)\n",
                 kJudgedRuns);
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

  std::printf(
      "\nEach figure: the median of the %d runs, with the lowest and highest run. A ratio is "
      "each run's own\n(the build against the reference measured beside it in that run), "
      "their median and the lowest and\nhighest. Verdicts: met or MISSED for a judged target "
      "(a ratio: every run within it, or every run\nbeyond it; else not judged), \"reported\" "
      "for a figure without one.\n\n",
      run_count);
  Table table({"figure", "build", "median", "lowest..highest", "unit", "reference, same runs",
               "ratio to the reference (lowest..highest)", "target", "verdict"});
  Verdicts verdicts;
  const BuildRows builds[2] = {{runs, 0, "ALERT", table, verdicts},
                               {runs, 1, "LEVEL", table, verdicts}};
  for (const BuildRows& b : builds) b.cpu_main();
  for (const BuildRows& b : builds) b.cpu_process();
  for (const BuildRows& b : builds) b.memory();
  for (const BuildRows& b : builds) b.latency();
  for (const BuildRows& b : builds) b.period();
  for (const BuildRows& b : builds) b.idle_bus();
  for (const BuildRows& b : builds) b.startup();
  for (size_t b = 0; b < 2; ++b) builds[b].virtual_time(rates[b]);
  for (const Chatter& c : chatters) {
    for (const BuildRows& b : builds) b.chatter(c);
  }
  table.print();
  print_references(runs);
  return verdicts.exit_status(exploring);
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) { return bench::bench_main(argc, argv); }
