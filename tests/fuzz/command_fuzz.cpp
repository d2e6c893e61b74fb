// The control FIFO's command parser over any bytes: a command or one
// printable line saying what is wrong with it, never an echo of a raw byte.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "sim/scenario/scenario.h"
#include "tests/fuzz/command_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    fuzz::check_command(sim::parse_command(text));
  } catch (const std::invalid_argument& error) {
    fuzz::require(fuzz::printable(error.what()), "a message with a byte it does not escape");
    // A reason and a quoted word cut short, however long the line.
    fuzz::require(std::string_view(error.what()).size() <= 512, "a message that shows too much");
  }
  return 0;
}
