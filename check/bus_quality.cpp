// The bus's quality: one read a step cannot see a bus that loses one
// transfer in a hundred (long wires, a fast clock on a breadboard), which
// is what fills the program's journal with "does not answer" and "answers
// again". A burst of reads can.
#include <lgpio.h>

#include <cstdint>
#include <cstdio>

#include "check/check.h"
#include "check/host.h"
#include "check/registers.h"
#include "check/report.h"

bool Bus_noisy = false;

namespace {

// Byte-data reads of input port 0: at 100 kHz each takes about 0.3 ms, so
// the burst takes well under a second.
constexpr int kBurst = 300;

// The adapter's clock as the device tree gives it (a big-endian 32-bit
// cell), as " at 100 kHz", or an empty string where the system tells none.
void Clock_text(char* text, int size) {
  text[0] = '\0';
  char cell[8];
  if (Host_read("/sys/class/i2c-adapter/i2c-1/of_node/clock-frequency", cell, sizeof cell) != 4) {
    return;
  }
  uint32_t hz = 0;
  for (int i = 0; i < 4; ++i) hz = (hz << 8) | static_cast<unsigned char>(cell[i]);
  if (hz % 1000 == 0) {
    snprintf(text, static_cast<size_t>(size), " at %u kHz", static_cast<unsigned>(hz / 1000));
  } else {
    snprintf(text, static_cast<size_t>(size), " at %u Hz", static_cast<unsigned>(hz));
  }
}

}  // namespace

void Check_bus_quality() {
  const char* what = "I2C bus quality";
  if (!Expander_ready(what)) return;
  int failed = 0;
  int first_error = 0;
  for (int i = 0; i < kBurst; ++i) {
    const int result = lgI2cReadByteData(I2C_handle, kInputPort0);
    if (result >= 0) continue;
    ++failed;
    if (first_error == 0) first_error = result;
  }
  char clock[32];
  Clock_text(clock, sizeof clock);
  if (failed == 0) {
    Report_ok(what, "%d reads of input port 0%s, none failed", kBurst, clock);
    return;
  }
  Bus_noisy = true;
  Report_fail(what,
              "%d of %d reads of input port 0%s failed (%s): a noisy bus; slow it down "
              "(dtparam=i2c_arm_baudrate=50000 in /boot/firmware/config.txt, then reboot), "
              "shorten the wires, and check the pull-ups on SDA and SCL",
              failed, kBurst, clock, lguErrorText(first_error));
}
