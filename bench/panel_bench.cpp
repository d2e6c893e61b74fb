// What the board's live panel costs while the board is quiet: each build
// of the program runs inside the panel in an 80x24 tmux window on the
// default wiring, nothing typed, and, over the same seconds, a copy of the
// same build runs alone without the panel. CPU is the scheduler's account
// (se.sum_exec_runtime), all threads, as a share of one core.
//
//   panel_bench PANEL PROGRAM... [SECONDS]
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc_stats.h"
#include "tests/panel/tmux_session.h"
#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace bench {

namespace {

struct Figures {
  std::string program;
  double panel = 0;       // % of a core
  double tmux = 0;        // the tmux server that draws the panel's window
  double with_panel = 0;  // the program inside the panel
  double alone = 0;       // the same program without it
};

std::string basename_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The number after "pid " on the panel's first row.
pid_t shown_pid(const std::string& screen) {
  const auto at = screen.find("pid ");
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::atol(screen.c_str() + at + 4));
}

double percent(double cpu_ms, double seconds) { return cpu_ms / (seconds * 1000) * 100; }

Figures measure(const std::string& panel, const std::string& program, double seconds) {
  const support::TempDir dir("cat9555-panel-bench");
  support::TmuxSession tmux(
      dir, "exec env TMPDIR='" + dir.path() + "' LC_ALL=C '" + panel + "' '" + program + "'");
  if (!tmux.wait_for("cfg_port1:ff", 30))
    throw std::runtime_error("no start-up lines:\n" + tmux.screen());
  const pid_t panel_pid = static_cast<pid_t>(std::atol(tmux.pane("#{pane_pid}").c_str()));
  const pid_t server_pid = static_cast<pid_t>(std::atol(tmux.pane("#{pid}").c_str()));
  const pid_t program_pid = shown_pid(tmux.screen());

  support::Launch alone;
  alone.argv = {program};
  alone.env = support::environment_with({{"TMPDIR", dir.path()}}, {"LGPIO_SIM_"});
  alone.limits.wall_s = seconds + 60;
  support::Child child(alone);
  if (!child.wait_for_out("cfg_port1:ff", 30))
    throw std::runtime_error("the program alone did not start");

  const double panel0 = process_cpu_ms(panel_pid);
  const double server0 = process_cpu_ms(server_pid);
  const double inside0 = process_cpu_ms(program_pid);
  const double alone0 = process_cpu_ms(child.pid());
  // The pipes of the program alone are read meanwhile, so that it never
  // blocks on a full one.
  child.read_until([] { return false; }, seconds);
  Figures f;
  f.program = basename_of(program);
  f.panel = percent(process_cpu_ms(panel_pid) - panel0, seconds);
  f.tmux = percent(process_cpu_ms(server_pid) - server0, seconds);
  f.with_panel = percent(process_cpu_ms(program_pid) - inside0, seconds);
  f.alone = percent(process_cpu_ms(child.pid()) - alone0, seconds);
  tmux.keys("q");
  // The panel stops the program and ends; the tmux server goes with the session.
  for (int tries = 0; tries < 200 && kill(panel_pid, 0) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return f;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: panel_bench PANEL PROGRAM... [SECONDS]\n");
    return 2;
  }
  if (!support::TmuxSession::available()) {
    std::printf("panel bench skipped: it needs tmux\n");
    return 0;
  }
  std::vector<std::string> programs(argv + 2, argv + argc);
  double seconds = 20;
  if (programs.size() > 1 &&
      programs.back().find_first_not_of("0123456789.") == std::string::npos) {
    seconds = std::atof(programs.back().c_str());
    programs.pop_back();
  }
  std::printf(
      "\nThe panel on a quiet board: %g s in real time each, 80x24 tmux window, nothing typed;\n"
      "CPU in %% of one core, all threads (se.sum_exec_runtime); the program alone runs beside "
      "it.\n\n",
      seconds);
  std::vector<bench::Figures> rows;
  for (const std::string& program : programs) {
    std::printf("running %s inside the panel...\n", program.c_str());
    std::fflush(stdout);
    rows.push_back(bench::measure(argv[1], program, seconds));
  }
  std::printf(
      "\n| program | panel CPU | tmux server CPU | program CPU, in the panel | program CPU, alone "
      "| panel / program |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const bench::Figures& f : rows) {
    std::printf("| %s | %.3f %% | %.3f %% | %.3f %% | %.3f %% | %.2fx |\n", f.program.c_str(),
                f.panel, f.tmux, f.with_panel, f.alone,
                f.with_panel > 0 ? f.panel / f.with_panel : 0.0);
  }
  return 0;
}
