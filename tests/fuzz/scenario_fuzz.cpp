// The scenario parser over any bytes: it accepts a scenario or refuses it
// with one printable line, "fuzz:LINE: what"; an accepted one has its
// timeline in order, in range, printable, each command as the control FIFO
// would parse it alone.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/scenario/scenario.h"
#include "tests/fuzz/command_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::Scenario scenario;
  try {
    scenario = sim::parse_scenario(text, "fuzz");
  } catch (const std::invalid_argument& error) {
    const std::string_view message = error.what();
    fuzz::require(fuzz::printable(message), "a message with a byte it does not escape");
    // A name, a line number, a reason and at most two quoted words cut short.
    fuzz::require(message.size() <= 512, "a message that shows too much");
    fuzz::require(message.substr(0, 5) == "fuzz:" && message.find(": ", 5) != std::string::npos,
                  "a message without the line");
    return 0;
  }
  sim::Nanos last = 0;
  for (const sim::TimedCommand& timed : scenario.timeline) {
    fuzz::require(timed.at >= last, "a timeline out of order");
    fuzz::require(timed.at <= 10'000'000 * sim::kSecond, "a time beyond the longest run");
    last = timed.at;
    fuzz::require(fuzz::printable(timed.text), "a command text that is not printable");
    fuzz::check_command(timed.command);
    const sim::Command alone = sim::parse_command(timed.text);
    fuzz::require(alone.index() == timed.command.index(), "a command that parses otherwise alone");
  }
  const sim::ChipLayout& chips = scenario.chips;
  int headers = 0;
  for (const sim::ChipDevice& device : chips.devices) {
    fuzz::require(device.lines >= 1 && device.lines <= sim::ChipDevice::kMostLines,
                  "a chip's lines out of range");
    fuzz::require(device.label.size() <= sim::ChipDevice::kLongestText, "a label too long");
    fuzz::require(device.line_names.size() <= static_cast<size_t>(device.lines),
                  "more line names than lines");
    headers += sim::header_label(device.label) ? 1 : 0;
  }
  fuzz::require(headers <= 1, "two header chips");
  fuzz::require(chips.nodes.size() <= 32, "more chips than a board has");
  for (const sim::ChipNode& node : chips.nodes) {
    fuzz::require(node.number >= 0 && node.number <= 255, "a chip out of range");
    fuzz::require(node.device >= 0 && node.device < static_cast<int>(chips.devices.size()),
                  "a chip of no device");
    fuzz::require(!chips.device_name(node.device).empty(), "a device without a node of its own");
  }
  return 0;
}
