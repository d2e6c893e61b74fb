// The GPIO side: the header's chip by the program's rule, and GPIO 4.
#include <lgpio.h>

#include <cstdio>

#include "check/check.h"
#include "check/host.h"
#include "check/report.h"

int32_t Chip_handle = -1;
bool Gpio4_claimed = false;

namespace {

constexpr int kPi5Chip = 4;
constexpr int kOtherChip = 0;

// Why /dev/gpiochipN did not open, and the fix.
void Explain_chip(int chip, int error) {
  char name[32];
  snprintf(name, sizeof name, "gpiochip%d", chip);
  const char* reason = lguErrorText(error);
  switch (Host_node(name)) {
    case node_missing:
      Report_fail("GPIO chip", "%s does not open (%s): no /dev/%s on this kernel; ls /dev/gpiochip*",
                  name, reason, name);
      break;
    case node_closed:
      Report_fail("GPIO chip",
                  "%s does not open (%s): /dev/%s is not open to this user; join group gpio "
                  "(sudo adduser $USER gpio) and log in again",
                  name, reason, name);
      break;
    case node_usable:
      Report_fail("GPIO chip", "%s does not open (%s), though /dev/%s is there to this user", name,
                  reason, name);
      break;
  }
}

}  // namespace

void Check_chip() {
  char model[128];
  const bool pi5 = Host_is_pi5(model, sizeof model);
  const int chip = pi5 ? kPi5Chip : kOtherChip;
  Chip_handle = lgGpiochipOpen(chip);
  if (Chip_handle < 0) {
    Explain_chip(chip, Chip_handle);
    return;
  }
  Report_ok("GPIO chip", "gpiochip%d opens, as the program opens it on %s", chip,
            model[0] != '\0' ? model : (pi5 ? "a Pi 5" : "a board other than a Pi 5"));
}

void Check_gpio4() {
  const char* what = "GPIO 4 free";
  if (Chip_handle < 0) {
    Report_skip(what, "no GPIO chip");
    return;
  }
  const int claim = lgGpioClaimInput(Chip_handle, LG_SET_PULL_UP, kIntPin);
  if (claim == LG_GPIO_BUSY) {
    Report_fail(what,
                "%s: another program or a driver holds it; stop the service (sudo systemctl stop "
                "cat9555), or remove the 1-Wire overlay (dtoverlay=w1-gpio) and reboot",
                lguErrorText(claim));
    return;
  }
  if (claim < 0) {
    Report_fail(what, "cannot claim it as a pulled-up input: %s", lguErrorText(claim));
    return;
  }
  Gpio4_claimed = true;
  Report_ok(what, "claimed as a pulled-up input");
}

int Read_int_line() {
  lguSleep(0.001);
  return lgGpioRead(Chip_handle, kIntPin);
}
