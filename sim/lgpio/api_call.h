// What every lgpio function of the board's other API files shares: the
// trace line of a call, and the checks of a chip handle and a line that
// lgpio makes before the rest.
#pragma once

#include <lgpio.h>

#include "sim/board/board.h"

namespace sim::api {

// Writes "text" as the call's trace line when the trace is on.
__attribute__((format(printf, 2, 3))) void traced(Board& board, const char* format, ...);

// "ptr" or "null", as the trace shows a pointer argument.
const char* pointer(const void* p);

// " data 01 02 ..." of the first 32 bytes (then " ..."), as the trace
// shows what a transfer moved; "" for none.
struct Bytes {
  char text[32 * 3 + 12];
};
Bytes shown_bytes(const void* data, int count);

// LG_OKAY when handle is an open chip handle and gpio one of its lines;
// otherwise lgpio's code (LG_BAD_HANDLE, LG_BAD_GPIO_NUMBER).
int check_line(Board& board, int handle, int gpio);

}  // namespace sim::api
