// Whether the live board gets a control FIFO, and where: as the user asks
// through LGPIO_SIM_CONTROL, else at the board's own place.
#pragma once

#include <memory>
#include <string>

#include "sim/control/control_fifo.h"

namespace sim {

struct Control {
  std::unique_ptr<ControlFifo> fifo;  // null: the board runs without one
  std::string unavailable;            // why the board's own place gave none
};

// `off`: no FIFO. A path: the FIFO there, or std::runtime_error ("PATH:
// what") when the board cannot or may not use it: the user chose it, so
// the board refuses it as it does a bad scenario. Null: the FIFO at the
// board's own place (private_place); when none can be had there the board
// runs on without one, and unavailable says why.
Control open_control(const char* chosen);

// The banner's last words on the FIFO: "; control: write commands to
// PATH", or why there is none; empty when it was turned off.
std::string control_note(const Control& control);

}  // namespace sim
