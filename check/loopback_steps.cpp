// The loopback: with port 0 as outputs, which port-1 pins follow which
// port-0 pins; then INT over the first pin that follows.
#include <lgpio.h>

#include <cstdio>

#include "check/check.h"
#include "check/registers.h"
#include "check/report.h"
#include "check/stop.h"

namespace {

constexpr int kPins = 8;
constexpr uint8_t kAllHigh = 0xff;

// Port-1 pins that follow each port-0 pin (bit j of follows[i]: P1.j
// follows P0.i); false when a transfer failed.
bool Map_loopback(uint8_t follows[kPins], int* port0) {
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
  *port0 = Reg_read(kInputPort0);
  return *port0 >= 0 && Reg_read(kInputPort1) >= 0;
}

// Whether INT can be tested on GPIO 4 at all; a skip line when not.
bool Int_testable(const char* what) {
  if (!Gpio4_claimed) {
    Report_skip(what, "GPIO 4 is not ours");
    return false;
  }
  if (!Int_released) {
    Report_skip(what, "GPIO 4 is not high at rest (above)");
    return false;
  }
  return true;
}

// INT over P0.from to P1.to: a change pulls GPIO 4 low, a read of port 1
// lets it go.
void Check_int(int from, int to) {
  const char* what = "INT on GPIO 4";
  if (!Int_testable(what)) return;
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
    char overlay[192];
    Gpio4_overlay_text(overlay, sizeof overlay);
    Report_fail(what,
                "GPIO 4 stays high when P1.%d changes: INT is not connected to GPIO 4; wire INT "
                "to GPIO 4 (pin 7)%s",
                to, overlay);
  } else if (released != 1) {
    Report_fail(what,
                "GPIO 4 stays low after port 1 is read: INT is shorted, or another device holds "
                "GPIO 4 low");
  } else {
    Report_ok(what, "a change on P1.%d pulls GPIO 4 low, and a read of port 1 lets it go", to);
  }
}

// INT without a cable, by the datasheet's rule: an output turned into an
// input interrupts when its pin differs from the level latched at the last
// read. P0.pin driven low and read, then an input, pulled up by the
// part's weak pull-up: INT must go low, and high after a read of port 0.
// port0: input port 0 as read with port 0 all outputs high.
void Check_int_without_cable(int port0) {
  const char* what = "INT on GPIO 4";
  if (!Int_testable(what)) return;
  // A pin that reads high when driven high and low when driven low: one
  // that something outside holds (a button, a pin joined to it) cannot
  // show a change. The read that sees it low latches it low.
  int pin = -1;
  for (int i = 0; i < kPins && pin < 0; ++i) {
    const auto bit = static_cast<uint8_t>(1U << i);
    if ((port0 & bit) == 0) continue;
    if (!Reg_write(kOutputPort0, static_cast<uint8_t>(kAllHigh ^ bit))) {
      Report_lost(what);
      return;
    }
    const int low = Reg_read(kInputPort0);
    if (low < 0) {
      Report_lost(what);
      return;
    }
    if ((low & bit) == 0) pin = i;
  }
  if (pin < 0) {
    if (!Reg_write(kOutputPort0, kAllHigh)) {
      Report_lost(what);
      return;
    }
    Report_fail(what,
                "not proved: no loopback, and no port-0 pin to change (input port 0 reads 0x%02x "
                "with port 0 driven high, and none of its high pins goes low when driven low: "
                "something outside holds them); free one port-0 pin, or connect P0.n to P1.n, and "
                "run the check again",
                static_cast<unsigned>(port0));
    return;
  }
  const auto bit = static_cast<uint8_t>(1U << pin);
  // Latched low above; port 1 read too, then the pin an input.
  if (Reg_read(kInputPort1) < 0 || !Reg_write(kConfigPort0, bit)) {
    Report_lost(what);
    return;
  }
  const int asserted = Read_int_line();
  const int read = Reg_read(kInputPort0);
  const int released = Read_int_line();
  // Back as the loopback left port 0: all outputs, high, both ports read.
  const bool back = Reg_write(kOutputPort0, kAllHigh) && Reg_write(kConfigPort0, 0x00) &&
                    Reg_read(kInputPort0) >= 0 && Reg_read(kInputPort1) >= 0;
  char overlay[192];
  if (read < 0 || !back) {
    Report_lost(what);
  } else if (asserted < 0 || released < 0) {
    Report_fail(what, "GPIO 4 does not read: %s", lguErrorText(asserted < 0 ? asserted : released));
  } else if (asserted != 0) {
    Gpio4_overlay_text(overlay, sizeof overlay);
    Report_fail(what,
                "GPIO 4 stays high when P0.%d turns from a low output into an input (no loopback "
                "needed): INT is not connected to GPIO 4; wire INT to GPIO 4 (pin 7)%s",
                pin, overlay);
  } else if (released != 1) {
    Report_fail(what,
                "GPIO 4 stays low after port 0 is read: INT is shorted, or another device holds "
                "GPIO 4 low");
  } else {
    Report_ok(what,
              "without a loopback: P0.%d turned from a low output into an input pulls GPIO 4 low, "
              "and a read of port 0 lets it go",
              pin);
  }
}

}  // namespace

void Check_loopback_and_int() {
  const char* what = "loopback";
  if (!Expander_ready(what)) {
    Report_skip("INT on GPIO 4", "no loopback test");
    return;
  }
  if (Writes_barred(what)) {
    Report_skip("INT on GPIO 4", "no loopback test");
    return;
  }
  uint8_t follows[kPins] = {};
  int port0 = -1;
  if (!Map_loopback(follows, &port0)) {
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
  // The map and INT are two checks: a stop between them ends the run there.
  if (from < 0) {
    Report_skip(what, "no port-1 pin follows port 0 (no cable from P0.n to P1.n)");
    if (!Stop_pending()) Check_int_without_cable(port0);
    return;
  }
  Report_ok(what, "%s", map);
  if (!Stop_pending()) Check_int(from, to);
}
