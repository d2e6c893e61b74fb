// The loopback: with port 0 as outputs, which port-1 pins follow which
// port-0 pins; then INT over the first pin that follows.
#include <lgpio.h>

#include <cstdio>

#include "check/check.h"
#include "check/registers.h"
#include "check/report.h"

namespace {

constexpr int kPins = 8;
constexpr uint8_t kAllHigh = 0xff;

// Port-1 pins that follow each port-0 pin (bit j of follows[i]: P1.j
// follows P0.i); false when a transfer failed.
bool Map_loopback(uint8_t follows[kPins]) {
  // Port 1 all inputs, port 0 all outputs, high first: what a pin does
  // when its port-0 pin alone goes low.
  if (!Reg_write(kConfigPort1, kAllHigh)) return false;
  if (!Reg_write(kOutputPort0, kAllHigh) || !Reg_write(kConfigPort0, 0x00)) return false;
  const int rest = Reg_read(kInputPort1);
  if (rest < 0) return false;
  for (int i = 0; i < kPins; ++i) {
    if (!Reg_write(kOutputPort0, static_cast<uint8_t>(kAllHigh ^ (1U << i)))) return false;
    const int low = Reg_read(kInputPort1);
    if (low < 0) return false;
    follows[i] = static_cast<uint8_t>(rest ^ low);
  }
  if (!Reg_write(kOutputPort0, kAllHigh)) return false;
  return Reg_read(kInputPort1) >= 0;
}

// INT over P0.from to P1.to: a change pulls GPIO 4 low, a read of port 1
// lets it go.
void Check_int(int from, int to) {
  const char* what = "INT on GPIO 4";
  if (!Gpio4_claimed) {
    Report_skip(what, "GPIO 4 is not ours");
    return;
  }
  if (!Int_released) {
    Report_skip(what, "GPIO 4 is not high at rest (above)");
    return;
  }
  if (!Reg_write(kOutputPort0, static_cast<uint8_t>(kAllHigh ^ (1U << from)))) {
    Report_lost(what);
    return;
  }
  const int asserted = Read_int_line();
  const int read = Reg_read(kInputPort1);
  const int released = Read_int_line();
  // Back high, and port 1 read again, so that INT is let go as found.
  const bool back = Reg_write(kOutputPort0, kAllHigh) && Reg_read(kInputPort1) >= 0;
  if (read < 0 || !back) {
    Report_lost(what);
  } else if (asserted < 0 || released < 0) {
    Report_fail(what, "GPIO 4 does not read: %s", lguErrorText(asserted < 0 ? asserted : released));
  } else if (asserted != 0) {
    Report_fail(what,
                "GPIO 4 stays high when P1.%d changes: INT is not connected to GPIO 4; wire INT "
                "to GPIO 4 (pin 7)",
                to);
  } else if (released != 1) {
    Report_fail(what,
                "GPIO 4 stays low after port 1 is read: INT is shorted, or another device holds "
                "GPIO 4 low");
  } else {
    Report_ok(what, "a change on P1.%d pulls GPIO 4 low, and a read of port 1 lets it go", to);
  }
}

}  // namespace

void Check_loopback_and_int() {
  const char* what = "loopback";
  if (!Expander_ready(what)) {
    Report_skip("INT on GPIO 4", "no loopback test");
    return;
  }
  uint8_t follows[kPins] = {};
  if (!Map_loopback(follows)) {
    Report_lost(what);
    Report_skip("INT on GPIO 4", "no loopback test");
    return;
  }
  char map[kPins * kPins * 10] = "";
  int used = 0;
  int from = -1;
  int to = -1;
  for (int i = 0; i < kPins; ++i) {
    for (int j = 0; j < kPins; ++j) {
      if ((follows[i] & (1U << j)) == 0) continue;
      if (from < 0) {
        from = i;
        to = j;
      }
      used += snprintf(map + used, sizeof map - static_cast<size_t>(used), "%sP0.%d>P1.%d",
                       used == 0 ? "" : " ", i, j);
    }
  }
  if (from < 0) {
    Report_skip(what, "no port-1 pin follows port 0; connect P0.n to P1.n to test INT");
    Report_skip("INT on GPIO 4", "no loopback to change a port-1 pin with");
    return;
  }
  Report_ok(what, "%s", map);
  Check_int(from, to);
}
