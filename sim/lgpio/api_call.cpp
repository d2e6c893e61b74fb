/*
 * Formats call text into fixed-size buffers before handing it to the trace, and validates a handle
 * and line through the board's chip information.
 */
#include "sim/lgpio/api_call.h"

#include <cstdarg>
#include <cstdio>

#include "sim/records/trace_events.h"

namespace sim::api {

void traced(Board& board, const char* format, ...) {
  if (!board.trace().on()) return;
  char text[400];
  va_list args;
  va_start(args, format);
  // Longer text is cut at 399 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  trace_events::call(board.trace(), board.now(), text);
}

const char* pointer(const void* p) { return p != nullptr ? "ptr" : "null"; }

Bytes shown_bytes(const void* data, int count) {
  Bytes shown{};
  // A failed read's negative result, passed as the count, gives empty text.
  if (data == nullptr || count <= 0) return shown;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The prefix takes 5 characters, 32 bytes take 96 and the ellipsis 4: with the terminator, 106
  // of the 108 available.
  int used = std::snprintf(shown.text, sizeof shown.text, " data");
  for (int i = 0; i < count && i < 32; ++i) {
    used += std::snprintf(shown.text + used, sizeof shown.text - used, " %02x", bytes[i]);
  }
  if (count > 32) std::snprintf(shown.text + used, sizeof shown.text - used, " ...");
  return shown;
}

int check_line(Board& board, int handle, int gpio) {
  lgChipInfo_t info{};
  const int result = board.chip_info(handle, &info);
  if (result != LG_OKAY) return result;
  // lgpio compares the number unsigned: a negative one is out of range too.
  if (gpio < 0 || static_cast<uint32_t>(gpio) >= info.lines) return LG_BAD_GPIO_NUMBER;
  return LG_OKAY;
}

}  // namespace sim::api
