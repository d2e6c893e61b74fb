// lgpio's per-line settings past the claims: the mode, the user's name,
// lgpio's ban, debounce and watchdog times, and a line's own alerts
// function. Each is checked as lgpio checks it (the handle, then the line;
// the times first of all). The board keeps none of them: alerts reach the
// samples function undebounced, with no watchdog reports, a line's own
// alerts function is not called, and a banned line can still be claimed.
#include <lgpio.h>

#include <memory>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::check_line;
using sim::api::pointer;
using sim::api::traced;

}  // namespace

extern "C" {

int lgGpioGetMode(int handle, int gpio) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // lgpio's mode is the line's flags as its line information gives them.
  lgLineInfo_t info{};
  int result = board->line_info(handle, gpio, &info);
  if (result == LG_OKAY) result = static_cast<int>(info.lFlags);
  traced(*board, "lgGpioGetMode(%d, %d) = %d", handle, gpio, result);
  return result;
}

int lgGpioSetUser(int handle, const char* gpiouser) {
  const std::shared_ptr<sim::Board> board = sim::board();
  lgChipInfo_t info{};
  int result = board->chip_info(handle, &info);
  // lgpio copies from the pointer unchecked.
  if (result == LG_OKAY && gpiouser == nullptr) result = LG_BAD_POINTER;
  traced(*board, "lgGpioSetUser(%d, %s) = %d", handle, pointer(gpiouser), result);
  return result;
}

int lgGpioSetBannedState(int handle, int gpio, int banned) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = check_line(*board, handle, gpio);
  traced(*board, "lgGpioSetBannedState(%d, %d, %d) = %d", handle, gpio, banned, result);
  return result;
}

int lgGpioSetDebounce(int handle, int gpio, int debounce_us) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = (debounce_us < 0 || debounce_us > LG_MAX_MICS_DEBOUNCE)
                         ? LG_BAD_DEBOUNCE_MICS
                         : check_line(*board, handle, gpio);
  traced(*board, "lgGpioSetDebounce(%d, %d, %d) = %d", handle, gpio, debounce_us, result);
  return result;
}

int lgGpioSetWatchdog(int handle, int gpio, int watchdog_us) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = (watchdog_us < 0 || watchdog_us > LG_MAX_MICS_WATCHDOG)
                         ? LG_BAD_WATCHDOG_MICS
                         : check_line(*board, handle, gpio);
  traced(*board, "lgGpioSetWatchdog(%d, %d, %d) = %d", handle, gpio, watchdog_us, result);
  return result;
}

int lgGpioSetAlertsFunc(int handle, int gpio, lgGpioAlertsFunc_t cbf, void* userdata) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = check_line(*board, handle, gpio);
  traced(*board, "lgGpioSetAlertsFunc(%d, %d, %s, %s) = %d", handle, gpio,
         pointer(reinterpret_cast<const void*>(cbf)), pointer(userdata), result);
  return result;
}

}  // extern "C"
