#include "instance.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "lgpio_sim.h"

namespace sim {

namespace {

constexpr const char* kScenarioVariable = "LGPIO_SIM_SCENARIO";
constexpr const char* kTraceVariable = "LGPIO_SIM_TRACE";
constexpr const char* kVcdVariable = "LGPIO_SIM_VCD";
constexpr const char* kControlVariable = "LGPIO_SIM_CONTROL";

std::mutex instance_mutex;
Board* instance = nullptr;  // lives until the process ends

[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(2);
}

Scenario scenario_from_environment() {
  const char* path = std::getenv(kScenarioVariable);
  if (path == nullptr || *path == '\0') return Scenario{};
  std::ifstream file(path);
  if (!file) {
    refuse(std::string("lgpio-sim: cannot read scenario file ") + path + ": " +
           std::strerror(errno));
  }
  std::ostringstream text;
  text << file.rdbuf();
  try {
    return parse_scenario(text.str(), path);
  } catch (const std::invalid_argument& error) {
    refuse(error.what());
  }
}

std::string banner(const Scenario& s) {
  std::string chips;
  for (int chip : s.chips) chips += " gpiochip" + std::to_string(chip);
  if (chips.empty()) chips = " no GPIO chip";
  return "lgpio-sim: simulated board, not the hardware:" + chips + ", " +
         (s.i2c_bus ? "I2C bus 1 with a CAT9555 at 0x27 (INT on GPIO 4)" : "no I2C bus") +
         ", port 0 wired to port 1, " + (s.virtual_time ? "virtual" : "real") + " time";
}

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The live board's FIFO: LGPIO_SIM_CONTROL's path (`off`: none), else one
// named after the process in the user's runtime directory, or /tmp. FIFOs
// that killed runs left there are swept away first. Gives what the banner
// says of it.
std::string listen_from_environment(Board& board) {
  std::string path;
  if (const char* chosen = variable(kControlVariable)) {
    if (std::strcmp(chosen, "off") == 0) return "";
    path = chosen;
  } else {
    const char* runtime = variable("XDG_RUNTIME_DIR");
    const std::string dir = runtime != nullptr ? runtime : "/tmp";
    ControlFifo::remove_stale(dir);
    path = ControlFifo::path_for(dir, getpid());
  }
  try {
    board.listen(path);
    return "; control: write commands to " + path;
  } catch (const std::system_error& error) {
    return std::string("; control: ") + error.what() + "; the board runs without it";
  }
}

Board* board_from_environment() {
  Scenario scenario = scenario_from_environment();
  Trace trace;
  Vcd vcd;
  try {
    if (const char* path = variable(kTraceVariable)) {
      trace = Trace::to_file(path, !scenario.virtual_time);
    }
    if (const char* path = variable(kVcdVariable)) {
      vcd = Vcd::to_file(path, !scenario.virtual_time);
    }
  } catch (const std::runtime_error& error) {
    refuse(std::string("lgpio-sim: ") + error.what() + ": " + std::strerror(errno));
  }
  std::string line = banner(scenario);
  const bool live = !scenario.virtual_time;
  auto* board = new Board(std::move(scenario), std::move(trace), std::move(vcd));
  // In virtual time the board runs far faster than anybody types.
  if (live) line += listen_from_environment(*board);
  std::fprintf(stderr, "%s\n", line.c_str());
  return board;
}

}  // namespace

Board& board() {
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (instance == nullptr) instance = board_from_environment();
  return *instance;
}

}  // namespace sim

namespace lgpio_sim {

void reset(const std::string& scenario_text, bool traced, bool waveforms) {
  sim::Scenario scenario = sim::parse_scenario(scenario_text, "scenario");
  std::lock_guard<std::mutex> lock(sim::instance_mutex);
  delete sim::instance;
  sim::instance =
      new sim::Board(std::move(scenario), traced ? sim::Trace::in_memory() : sim::Trace(),
                     waveforms ? sim::Vcd::in_memory() : sim::Vcd());
}

std::string trace() { return sim::board().trace().text(); }

std::string waveforms() { return sim::board().waveforms(); }

const char* last_spi_buffer() { return sim::board().last_spi_buffer(); }

}  // namespace lgpio_sim
