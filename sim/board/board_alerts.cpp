// lgpio's debounce, watchdog and per-line alerts functions on the board's
// chips, and the alert thread's look at the lines on each pass.
#include "sim/board/board.h"

namespace sim {

template <typename Change>
int Board::change_alert_settings(int handle, int gpio, Change&& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* entry = chip_handle(handle);
  if (entry == nullptr) return LG_BAD_HANDLE;
  GpioChip& chip = chip_of(*entry);
  // lgpio compares the number unsigned: a negative one is out of range too.
  if (gpio < 0 || gpio >= chip.lines()) return LG_BAD_GPIO_NUMBER;
  AlertSettings settings = chip.alert_settings(handle, gpio);
  change(settings);
  chip.set_alert_settings(handle, gpio, settings);
  return LG_OKAY;
}

int Board::set_debounce(int handle, int gpio, int debounce_us) {
  return change_alert_settings(handle, gpio,
                               [&](AlertSettings& s) { s.debounce_us = debounce_us; });
}

int Board::set_watchdog(int handle, int gpio, int watchdog_us) {
  return change_alert_settings(handle, gpio,
                               [&](AlertSettings& s) { s.watchdog_us = watchdog_us; });
}

int Board::set_alerts_func(int handle, int gpio, lgGpioAlertsFunc_t function, void* userdata) {
  return change_alert_settings(handle, gpio, [&](AlertSettings& s) {
    s.function = function;
    s.userdata = userdata;
  });
}

void Board::drain(Nanos t, AlertBuffer& into, std::vector<LineCall>& calls) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (GpioChip& chip : chips_) chip.drain(t, into, calls);
}

void Board::time_out(Nanos t, AlertBuffer& into, std::vector<LineCall>& calls) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (GpioChip& chip : chips_) chip.time_out(clock_.monotonic_ns(t), into, calls);
}

}  // namespace sim
