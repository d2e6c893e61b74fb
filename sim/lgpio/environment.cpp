#include "sim/lgpio/environment.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "sim/board/board.h"
#include "sim/control/control_choice.h"
#include "sim/files/environment_variable.h"
#include "sim/files/message_text.h"
#include "sim/files/standard_streams.h"
#include "sim/lgpio/banner.h"
#include "sim/scenario/scenario_file.h"

namespace sim {

namespace {

constexpr const char* kScenarioVariable = "LGPIO_SIM_SCENARIO";
constexpr const char* kTraceVariable = "LGPIO_SIM_TRACE";
constexpr const char* kVcdVariable = "LGPIO_SIM_VCD";
constexpr const char* kControlVariable = "LGPIO_SIM_CONTROL";
constexpr const char* kFileLimitVariable = "LGPIO_SIM_FILE_LIMIT";
// Room enough for any file system; far beyond any run's need.
constexpr long long kLargestFileLimit = 1LL << 50;
constexpr const char* kEventsVariable = "LGPIO_SIM_EVENTS_FD";

[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(2);
}

// The board's own refusal, "lgpio-sim: " and what is wrong.
[[noreturn]] void refuse_as_board(const std::string& what) {
  refuse(std::string("lgpio-sim: ").append(what));
}

Scenario scenario_from_environment() {
  const char* path = variable(kScenarioVariable);
  if (path == nullptr) return Scenario{};
  try {
    return load_scenario(path);
  } catch (const std::runtime_error& error) {
    refuse(error.what());
  } catch (const std::invalid_argument& error) {
    refuse(error.what());
  }
}

// The most bytes the trace and the waveform file may each have:
// LGPIO_SIM_FILE_LIMIT, a whole number of bytes, else 64 MiB.
int64_t file_limit_from_environment() {
  const char* text = variable(kFileLimitVariable);
  if (text == nullptr) return kDefaultFileLimit;
  long long limit = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, limit);
  if (error != std::errc() || stop != end || limit < 1 || limit > kLargestFileLimit) {
    refuse_as_board(std::string(kFileLimitVariable)
                        .append(": ")
                        .append(shown(text))
                        .append(" is no number of bytes (1..")
                        .append(std::to_string(kLargestFileLimit))
                        .append(")"));
  }
  return limit;
}

// In virtual time the board runs far faster than anybody types: no FIFO.
Control control_from_environment(bool virtual_time) {
  if (virtual_time) return Control{};
  try {
    return open_control(variable(kControlVariable));
  } catch (const std::runtime_error& error) {
    refuse_as_board(std::string("control: ").append(error.what()));
  }
}

}  // namespace

Board* board_from_environment() {
  open_standard_streams();
  Scenario scenario = scenario_from_environment();
  const int64_t file_limit = file_limit_from_environment();
  Control control = control_from_environment(scenario.virtual_time);
  // Before each refusal below the FIFO goes: refuse() exits at once, and
  // no destructor of this frame runs to remove it (and the directory made
  // for it) from the file system.
  Trace trace;
  Vcd vcd;
  EventStream events;
  if (const char* fd = variable(kEventsVariable)) {
    try {
      events = EventStream::from_fd_text(fd, file_limit);
    } catch (const std::runtime_error& error) {
      control.fifo.reset();
      refuse_as_board(std::string(kEventsVariable).append(": ").append(escaped(error.what())));
    }
  }
  try {
    if (const char* path = variable(kTraceVariable)) {
      trace = Trace::to_file(path, !scenario.virtual_time, file_limit);
    }
    if (const char* path = variable(kVcdVariable)) {
      vcd = Vcd::to_file(path, !scenario.virtual_time, file_limit, scenario.waveform_lines);
    }
  } catch (const std::runtime_error& error) {
    control.fifo.reset();
    refuse_as_board(error.what());
  }
  const std::string line = banner(scenario) + control_note(control);
  auto* board = new Board(std::move(scenario), std::move(trace), std::move(vcd), std::move(events));
  if (control.fifo) board->listen(std::move(control.fifo));
  std::fprintf(stderr, "%s\n", line.c_str());
  return board;
}

}  // namespace sim
