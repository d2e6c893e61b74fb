// lgpio's per-line settings past the claims: the mode, the user's name,
// lgpio's ban, debounce and watchdog times, and a line's own alerts
// function. Each is checked as lgpio checks it (the handle, then the line;
// the times first of all). The debounce, the watchdog and the function are
// kept for the handle and the line, claimed or not, until the handle is
// closed; an alert claim takes them, and a later change reaches the armed
// line at once. lgpio's alert thread applies them, not the kernel: an
// edge is reported when the line has stayed for longer than the debounce
// time, stamped at the end of it (watching both edges, only when it
// changes the level last reported); once an edge has been reported, one
// report of level 2 (LG_TIMEOUT) comes when no other has for longer than
// the watchdog time, stamped at its end; a time of 0 turns either off. A
// line's function gets that line's records on each pass as they are made,
// before the samples function gets them all (sim/time/line_calls.h). The
// ban is not kept: a banned line can still be claimed.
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
                         : board->set_debounce(handle, gpio, debounce_us);
  traced(*board, "lgGpioSetDebounce(%d, %d, %d) = %d", handle, gpio, debounce_us, result);
  return result;
}

int lgGpioSetWatchdog(int handle, int gpio, int watchdog_us) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = (watchdog_us < 0 || watchdog_us > LG_MAX_MICS_WATCHDOG)
                         ? LG_BAD_WATCHDOG_MICS
                         : board->set_watchdog(handle, gpio, watchdog_us);
  traced(*board, "lgGpioSetWatchdog(%d, %d, %d) = %d", handle, gpio, watchdog_us, result);
  return result;
}

int lgGpioSetAlertsFunc(int handle, int gpio, lgGpioAlertsFunc_t cbf, void* userdata) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->set_alerts_func(handle, gpio, cbf, userdata);
  traced(*board, "lgGpioSetAlertsFunc(%d, %d, %s, %s) = %d", handle, gpio,
         pointer(reinterpret_cast<const void*>(cbf)), pointer(userdata), result);
  return result;
}

}  // extern "C"
