// The board playing any scenario the parser accepts, in virtual time,
// under the program's own calls: its start-up and a second of its loop
// (`end`, which ends the process, and real time are left out). Whatever
// it plays, the trace stays printable and in time order, and every line of
// it is one of the kinds the tests' parser reads.
#include <lgpio.h>
#include <lgpio_sim.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "sim/scenario/scenario.h"
#include "tests/fuzz/check.h"
#include "tests/support/trace_line.h"

namespace {

void on_alerts(int, lgGpioAlert_p, void*) {}

// Every line `SECONDS EVENT`, printable, the seconds never going back.
void check_trace(std::string_view trace) {
  double last = 0;
  while (!trace.empty()) {
    const size_t newline = trace.find('\n');
    fuzz::require(newline != std::string_view::npos, "a trace line without its end");
    const std::string line(trace.substr(0, newline));
    trace.remove_prefix(newline + 1);
    fuzz::require(fuzz::printable(line), "a trace line that is not printable");
    const auto parsed = support::parse_trace_line(line);
    fuzz::require(parsed.has_value(), "a trace line without its time");
    fuzz::require(parsed->as<support::trace::Unparsed>() == nullptr,
                  "a trace line of no kind the parser knows");
    const double at = parsed->time;
    fuzz::require(at >= last, "a trace going back in time");
    last = at;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sim::Scenario scenario;
  try {
    scenario = sim::parse_scenario(text, "fuzz");
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (!scenario.virtual_time) return 0;
  for (const sim::TimedCommand& timed : scenario.timeline) {
    if (std::holds_alternative<sim::EndRun>(timed.command)) return 0;
  }
  lgpio_sim::reset({.scenario = text, .waveforms = true});
  const int chip = lgGpiochipOpen(0);
  const int device = lgI2cOpen(1, 0x27, 0);
  lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW | LG_SET_PULL_UP, LG_FALLING_EDGE, 4, -1);
  lgGpioSetSamplesFunc(on_alerts, nullptr);
  lgI2cWriteByteData(device, 6, 0x00);
  lgI2cWriteByteData(device, 7, 0xff);
  for (int tick = 0; tick < 50; ++tick) {
    lgI2cReadByteData(device, 1);
    if (tick % 25 == 0) lgI2cWriteByteData(device, 2, tick % 2 == 0 ? 0xff : 0x00);
    lguSleep(0.02);
  }
  check_trace(lgpio_sim::trace());
  fuzz::require(!lgpio_sim::waveforms().empty(), "no waveforms");
  return 0;
}
