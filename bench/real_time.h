// One run in real time on the simulated board: each build of the program
// side by side with the C and Python sleep loops, port 1 driven through
// each program's control FIFO at random phases to the tick, and a traced
// copy of each build, with port 1 idle, for the period of port 0 and the
// bus's traffic.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Build {
  std::string name;  // ALERT, LEVEL
  std::string program;
};

struct BuildFigures {
  double main_cpu = 0, process_cpu = 0;   // % of a core
  double rss = 0;                         // VmHWM, MiB
  std::vector<double> latencies_ms;       // change sent to its line read
  int lost = 0;                           // changes never printed
  double probe_ms = 0, startup_ms = 0;    // exec to the probe's line, to cfg_port1
  double period_s = 0, period_sd_ms = 0;  // between writes of port 0
  double idle_transfers_per_s = 0;        // besides port 0's, port 1 idle
  double port0_writes_per_s = 0;
  double read_backs_per_s = 0;  // of configuration port 0, after each write
};

struct RunFigures {
  double c_cpu = 0, python_cpu = 0;  // % of a core
  double c_rss = 0, python_rss = 0;  // MiB
  double board_rss = 0;              // the simulated board alone, MiB
  double tick_ms = 0;                // a 20 ms sleep on this machine, this run
  std::vector<BuildFigures> builds;  // as the setup's builds
};

struct RealTimeSetup {
  std::string sleep_loop;
  std::string board_alone;
  std::string python;  // the interpreter, by its path
  std::string python_script;
  std::vector<Build> builds;
  double window_s = 60;
  int changes = 210;
  unsigned seed = 1234;
};

RunFigures run_real_time(const RealTimeSetup& setup);

}  // namespace bench
