#include "sim/lgpio/instance.h"

#include <lgpio_sim.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "sim/hardware/expander.h"
#include "sim/lgpio/environment.h"

namespace sim {

namespace {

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

}  // namespace

std::shared_ptr<Board> board() {
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (instance == nullptr) instance = held(board_from_environment());
  return instance;
}

}  // namespace sim

namespace lgpio_sim {

void reset(const BoardOptions& options) {
  sim::Scenario scenario = sim::parse_scenario(options.scenario, "scenario");
  const uint64_t waveform_lines = scenario.waveform_lines;
  static std::mutex resetting;  // one board waits to be destroyed at a time
  std::lock_guard<std::mutex> one_reset(resetting);
  std::shared_ptr<sim::Board> fresh = sim::held(
      new sim::Board(std::move(scenario), options.trace ? sim::Trace::in_memory() : sim::Trace(),
                     options.waveforms ? sim::Vcd::in_memory(waveform_lines) : sim::Vcd()));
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

namespace {

sim::PinDrive pin_drive(int port, int pin, std::optional<int> level) {
  if (port < 0 || port > 1 || pin < 0 || pin > 7) {
    throw std::invalid_argument(std::string("no pin ")
                                    .append(std::to_string(pin))
                                    .append(" of port ")
                                    .append(std::to_string(port))
                                    .append(" (ports 0 and 1, pins 0..7)"));
  }
  if (level && *level != 0 && *level != 1) {
    throw std::invalid_argument(
        std::string("a pin's level is 0 or 1, not ").append(std::to_string(*level)));
  }
  const auto mask = static_cast<uint8_t>(1U << pin);
  return {port, mask, level ? std::optional<uint8_t>(*level != 0 ? mask : 0) : std::nullopt};
}

}  // namespace

void drive_pin(int port, int pin, int level) { sim::board()->drive(pin_drive(port, pin, level)); }

void release_pin(int port, int pin) { sim::board()->drive(pin_drive(port, pin, std::nullopt)); }

uint8_t expander_register(int reg) {
  if (reg < 0 || reg >= sim::Expander::kRegisterCount) {
    throw std::invalid_argument(
        std::string("no register ").append(std::to_string(reg)).append(" (0..7)"));
  }
  return sim::board()->expander_register(static_cast<uint8_t>(reg));
}

int int_level() { return sim::board()->int_asserted() ? 0 : 1; }

uint64_t monotonic_start() { return sim::board()->monotonic_ns(0); }

}  // namespace lgpio_sim
