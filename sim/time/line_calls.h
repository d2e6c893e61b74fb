// The calls of the lines' own alerts functions that one step of a pass has
// gathered: lgpio's thread goes over its armed lines from the latest claim
// to the first, and calls each line's function with the records just made
// for that line, before the samples function sees any of them.
#pragma once

#include <vector>

#include "sim/hardware/alert_buffer.h"
#include "sim/hardware/alert_line.h"
#include "sim/hardware/clock.h"
#include "sim/records/trace.h"

namespace sim {

// On the alert thread, no lock held: a function may call back into lgpio.
// Each call is traced at now, as a `line alerts` line.
void call_lines(std::vector<LineCall>& calls, AlertBuffer& buffer, Trace& trace, const Clock& clock,
                Nanos now);

}  // namespace sim
