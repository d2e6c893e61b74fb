/*
 * Turns the user's choice into a FIFO, none, or a reason for none, and words the result for the
 * banner.
 */
#include "sim/control/control_choice.h"

#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "sim/control/fifo_place.h"
#include "sim/files/message_text.h"
#include "sim/scenario/scenario.h"

namespace sim {

Control open_control(const char* chosen) {
  Control control;
  // Only the exact word turns it off; "./off" is a path.
  if (chosen != nullptr && std::strcmp(chosen, "off") == 0) return control;
  if (chosen != nullptr) {
    control.fifo = std::make_unique<ControlFifo>(chosen_place(chosen));
    return control;
  }
  try {
    // std::system_error derives from std::runtime_error, so failed system calls end here too,
    // whereas those for a chosen path reach the caller.
    control.fifo = std::make_unique<ControlFifo>(private_place(getpid()));
  } catch (const std::runtime_error& error) {
    control.unavailable = error.what();
  }
  return control;
}

std::string control_note(const Control& control) {
  std::string note;
  if (control.fifo) {
    note.append("; control: write commands to ").append(escaped(control.fifo->path()));
  } else if (!control.unavailable.empty()) {
    note.append("; control: ").append(control.unavailable).append("; the board runs without it");
  }
  return note;
}

}  // namespace sim
