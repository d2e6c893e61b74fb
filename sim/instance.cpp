#include "instance.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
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
#include <utility>

#include "lgpio_sim.h"

namespace sim {

namespace {

constexpr const char* kScenarioVariable = "LGPIO_SIM_SCENARIO";
constexpr const char* kTraceVariable = "LGPIO_SIM_TRACE";
constexpr const char* kVcdVariable = "LGPIO_SIM_VCD";
constexpr const char* kControlVariable = "LGPIO_SIM_CONTROL";

std::mutex instance_mutex;
// Until a reset replaces it. Never destroyed itself: the program's threads
// may call lgpio while the process exits.
std::shared_ptr<Board>& instance = *new std::shared_ptr<Board>;

// A board that a reset replaced is destroyed by the reset, not by the last
// call to let go of it: that may be its own alert thread's samples
// function, which the destructor joins.
std::mutex released_mutex;
std::condition_variable released_changed;
const Board* released = nullptr;

std::shared_ptr<Board> held(Board* board) {
  return std::shared_ptr<Board>(board, [](Board* let_go) {
    std::lock_guard<std::mutex> lock(released_mutex);
    released = let_go;
    released_changed.notify_all();
  });
}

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

std::shared_ptr<Board> board() {
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (instance == nullptr) instance = held(board_from_environment());
  return instance;
}

}  // namespace sim

namespace lgpio_sim {

void reset(const std::string& scenario_text, bool traced, bool waveforms) {
  sim::Scenario scenario = sim::parse_scenario(scenario_text, "scenario");
  static std::mutex resetting;  // one board waits to be destroyed at a time
  std::lock_guard<std::mutex> one_reset(resetting);
  std::shared_ptr<sim::Board> fresh =
      sim::held(new sim::Board(std::move(scenario), traced ? sim::Trace::in_memory() : sim::Trace(),
                               waveforms ? sim::Vcd::in_memory() : sim::Vcd()));
  std::shared_ptr<sim::Board> old;
  {
    std::lock_guard<std::mutex> lock(sim::instance_mutex);
    old = std::exchange(sim::instance, std::move(fresh));
  }
  if (old == nullptr) return;
  // Calls still running on the old board finish on it; new ones reach the
  // new board. Without any lock held, its threads may call lgpio while
  // they stop.
  sim::Board* const board = old.get();
  old.reset();
  std::unique_lock<std::mutex> lock(sim::released_mutex);
  sim::released_changed.wait(lock, [board] { return sim::released == board; });
  sim::released = nullptr;
  lock.unlock();
  delete board;
}

std::string trace() { return sim::board()->trace().text(); }

std::string waveforms() { return sim::board()->waveforms(); }

const char* last_spi_buffer() { return sim::board()->last_spi_buffer(); }

}  // namespace lgpio_sim
