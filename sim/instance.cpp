#include "instance.h"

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

#include "lgpio_sim.h"

namespace sim {

namespace {

constexpr const char* kScenarioVariable = "LGPIO_SIM_SCENARIO";
constexpr const char* kTraceVariable = "LGPIO_SIM_TRACE";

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

Board* board_from_environment() {
  Scenario scenario = scenario_from_environment();
  Trace trace;
  const char* trace_path = std::getenv(kTraceVariable);
  if (trace_path != nullptr && *trace_path != '\0') {
    try {
      trace = Trace::to_file(trace_path, !scenario.virtual_time);
    } catch (const std::runtime_error& error) {
      refuse(std::string("lgpio-sim: ") + error.what() + ": " + std::strerror(errno));
    }
  }
  std::fprintf(stderr, "%s\n", banner(scenario).c_str());
  return new Board(std::move(scenario), std::move(trace));
}

}  // namespace

Board& board() {
  std::lock_guard<std::mutex> lock(instance_mutex);
  if (instance == nullptr) instance = board_from_environment();
  return *instance;
}

}  // namespace sim

namespace lgpio_sim {

void reset(const std::string& scenario_text, bool traced) {
  sim::Scenario scenario = sim::parse_scenario(scenario_text, "scenario");
  std::lock_guard<std::mutex> lock(sim::instance_mutex);
  delete sim::instance;
  sim::instance =
      new sim::Board(std::move(scenario), traced ? sim::Trace::in_memory() : sim::Trace());
}

std::string trace() { return sim::board().trace().text(); }

const char* last_spi_buffer() { return sim::board().last_spi_buffer(); }

}  // namespace lgpio_sim
