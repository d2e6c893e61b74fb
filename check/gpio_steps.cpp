// The GPIO side: the header's chip by the program's rule, and GPIO 4.
#include <lgpio.h>

#include <cstdio>
#include <cstring>

#include "check/boot_config.h"
#include "check/check.h"
#include "check/host.h"
#include "check/report.h"
#include "check/service.h"
#include "src/header_chip.h"

int32_t Chip_handle = -1;
bool Gpio4_claimed = false;
bool Service_running = false;
char Board_model[128] = "";
bool Board_pi5 = false;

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
      Report_fail("GPIO chip",
                  "%s does not open (%s): no /dev/%s on this kernel; ls /dev/gpiochip*", name,
                  reason, name);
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

// The chip's label and lines, as "pinctrl-rp1, 54 lines", into text; false
// when lgpio cannot tell.
bool Chip_text(int handle, char* text, size_t size, bool* header) {
  lgChipInfo_t info{};
  if (lgGpioGetChipInfo(handle, &info) != LG_OKAY) return false;
  char label[sizeof info.label + 1] = {};
  memcpy(label, info.label, sizeof info.label);
  *header = Is_header_label(label);
  snprintf(text, size, "%s, %u lines", label, static_cast<unsigned>(info.lines));
  return true;
}

// The header's chip by the program's own search (other than skip): its
// handle and number, and its text as Chip_text gives it; -1 when there is
// none.
int Find_header_chip(int skip, int* number, char* text, size_t size) {
  const char* label = nullptr;
  bool others = false;
  const int handle = Open_header_chip(skip, number, &label, &others);
  bool header = false;
  if (handle >= 0 && !Chip_text(handle, text, size, &header)) snprintf(text, size, "%s", label);
  return handle;
}

// GPIO 4's name, as " (line 4, \"GPIO4\")", and the consumer that holds
// it, where lgpio tells them.
void Line_text(char* name, size_t name_size, char* user, size_t user_size) {
  lgLineInfo_t info{};
  if (lgGpioGetLineInfo(Chip_handle, kIntPin, &info) != LG_OKAY) return;
  char line_name[sizeof info.name + 1] = {};
  memcpy(line_name, info.name, sizeof info.name);
  if (line_name[0] != '\0') snprintf(name, name_size, " (line 4, \"%s\")", line_name);
  memcpy(user, info.user, sizeof info.user < user_size - 1 ? sizeof info.user : user_size - 1);
}

// GPIO 4 busy: who holds it, as the kernel names the consumer ("?" for one
// that gave no name), and the fix.
void Explain_busy(const char* user, const char* reason) {
  const char* what = "GPIO 4 free";
  char overlay[192];
  Gpio4_overlay_text(overlay, sizeof overlay);
  if (strcmp(user, "lg") == 0) {
    Service_running = true;
    Report_fail(what,
                "%s: held by \"lg\", a program through lgpio, such as the cat9555 service; the "
                "check writes nothing while it runs: stop the service first: sudo systemctl stop "
                "cat9555 (or the other program)",
                reason);
  } else if (strstr(user, "onewire") != nullptr || strstr(user, "w1") != nullptr) {
    if (overlay[0] != '\0') {
      Report_fail(what, "%s: held by \"%s\", the 1-Wire overlay%s", reason, user, overlay);
    } else {
      Report_fail(what,
                  "%s: held by \"%s\", the 1-Wire overlay; remove dtoverlay=w1-gpio from "
                  "/boot/firmware/config.txt and reboot",
                  reason, user);
    }
  } else if (overlay[0] != '\0') {
    // The overlay is the likely holder: its line is the fix.
    char holder[48] = "a driver";
    if (user[0] != '\0' && strcmp(user, "?") != 0) snprintf(holder, sizeof holder, "\"%s\"", user);
    Report_fail(what, "%s: held by %s%s", reason, holder, overlay);
  } else if (user[0] != '\0' && strcmp(user, "?") != 0) {
    Report_fail(what,
                "%s: held by \"%s\"; stop the service (sudo systemctl stop cat9555), or remove "
                "the 1-Wire overlay (dtoverlay=w1-gpio) and reboot",
                reason, user);
  } else {
    Report_fail(what,
                "%s: another program or a driver holds it; stop the service (sudo systemctl stop "
                "cat9555), or remove the 1-Wire overlay (dtoverlay=w1-gpio) and reboot",
                reason);
  }
}

}  // namespace

void Check_chip() {
  const char* what = "GPIO chip";
  char* model = Board_model;
  const bool pi5 = Host_is_pi5(model, sizeof Board_model);
  Board_pi5 = pi5;
  const char* board = model[0] != '\0' ? model : (pi5 ? "a Pi 5" : "a board other than a Pi 5");
  const int chip = pi5 ? kPi5Chip : kOtherChip;
  Chip_handle = lgGpiochipOpen(chip);
  char text[96] = "";
  if (Chip_handle < 0) {
    const int error = Chip_handle;
    int found = -1;
    Chip_handle = Find_header_chip(chip, &found, text, sizeof text);
    if (Chip_handle < 0) {
      Explain_chip(chip, error);
      return;
    }
    Report_ok(what,
              "no gpiochip%d on this kernel; gpiochip%d is the header's chip (%s), and the "
              "program falls back to it",
              chip, found, text);
    return;
  }
  bool header = false;
  if (!Chip_text(Chip_handle, text, sizeof text, &header)) {
    Report_ok(what, "gpiochip%d opens, as the program opens it on %s (lgpio tells no label)", chip,
              board);
  } else if (header) {
    Report_ok(what, "gpiochip%d is the header's chip (%s), as the program opens it on %s", chip,
              text, board);
  } else {
    // The program then uses the header's chip, found by its label; the
    // check goes on with the same chip.
    char header_text[96] = "";
    int found = -1;
    const int handle = Find_header_chip(chip, &found, header_text, sizeof header_text);
    if (handle >= 0) {
      lgGpiochipClose(Chip_handle);
      Chip_handle = handle;
      Report_ok(what,
                "gpiochip%d (%s) is not the header's chip; gpiochip%d is (%s), and the program "
                "uses it",
                chip, text, found, header_text);
      return;
    }
    Report_fail(what,
                "gpiochip%d (%s) is not the header's chip, and no chip here is: the program "
                "opens it on %s (%s in /proc/cpuinfo) and would drive the wrong lines; "
                "gpiodetect names this kernel's chips",
                chip, text, board, pi5 ? "a Pi 5" : "no Pi 5");
  }
}

void Check_gpio4() {
  const char* what = "GPIO 4 free";
  if (Service_query() == service_active) {
    // Claiming GPIO 4 would take INT from the program as it starts again.
    Service_running = true;
    Report_fail(what,
                "not claimed: the cat9555 service is active (systemctl is-active cat9555); the "
                "check writes nothing while it runs: stop the service first: sudo systemctl stop "
                "cat9555");
    return;
  }
  if (Chip_handle < 0) {
    Report_skip(what, "no GPIO chip");
    return;
  }
  char name[64] = "";
  char user[64] = "";
  Line_text(name, sizeof name, user, sizeof user);
  const int claim = lgGpioClaimInput(Chip_handle, LG_SET_PULL_UP, kIntPin);
  if (claim == LG_GPIO_BUSY) {
    Explain_busy(user, lguErrorText(claim));
    return;
  }
  if (claim < 0) {
    Report_fail(what, "cannot claim it as a pulled-up input: %s", lguErrorText(claim));
    return;
  }
  Gpio4_claimed = true;
  Report_ok(what, "claimed as a pulled-up input%s", name);
}

void Gpio4_overlay_text(char* text, int size) {
  text[0] = '\0';
  const bool pi4 =
      strstr(Board_model, "Pi 4") != nullptr || strstr(Board_model, "Compute Module 4") != nullptr;
  const Boot_line line = Boot_overlay_on_gpio4(pi4, Board_pi5);
  if (line.number == 0) return;
  const int length =
      snprintf(text, static_cast<size_t>(size),
               "; line %d of %s (%s) takes GPIO 4 on this model: remove it, or move it off "
               "GPIO 4, and reboot",
               line.number, line.file, line.text);
  // A boot line too long for the text is cut short: its number still leads
  // to it.
  if (length >= size) text[size - 1] = '\0';
}

int Read_int_line() {
  lguSleep(0.001);
  return lgGpioRead(Chip_handle, kIntPin);
}
