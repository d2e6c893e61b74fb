// The I2C side: bus 1, the expander at 0x27 (or where it answers instead),
// its registers, and INT, at rest and over the loopback.
#include <lgpio.h>

#include <cstdio>
#include <cstring>

#include "check/boot_config.h"
#include "check/check.h"
#include "check/host.h"
#include "check/registers.h"
#include "check/report.h"

// Finds out in stages whether a 9555 can be used at 0x27: the bus opens, something answers a bare
// read, its registers keep what is written and invert inputs as a 9555 does, and INT rests high.
// Each step leaves its result in a shared flag or handle that later steps read, so Check_bus must
// run before Check_expander, and that before the steps that call Expander_ready. Transfers after
// the first read go through the Reg_ calls, whose remembered loss makes the following steps skip.
// A failed open or a silent 0x27 leads to further probing, only to word the failure line.
int32_t I2C_handle = -1;
bool Expander_answers = false;
bool Int_released = false;
bool Not_9555 = false;

namespace {

constexpr uint8_t kFirstAddress = 0x20;
// The two patterns are complements, so each of the eight bits has to hold both a 1 and a 0; a bit
// stuck at either level fails one of the passes.
constexpr uint8_t kPatterns[] = {0xa5, 0x5a};
constexpr uint8_t kAllInputs = 0xff;

}  // namespace

// Reports the skip itself, so a caller that gets false just returns. The handle tells a bus that
// never opened from a bus on which 0x27 stayed silent.
bool Expander_ready(const char* what) {
  if (!Expander_answers) {
    Report_skip(what, I2C_handle < 0 ? "no I2C bus" : "no expander at 0x27");
    return false;
  }
  if (Reg_lost()) {
    Report_skip(what, "the expander stopped answering (above)");
    return false;
  }
  return true;
}

// The reason comes from Reg_lost_error, so call this only after a Reg_ call has failed.
void Report_lost(const char* what) {
  Report_fail(what,
              "the expander stopped answering (%s): a loose VCC, GND, SDA or SCL wire, or a "
              "brown-out; check the wiring and the 3V3 supply",
              lguErrorText(Reg_lost_error()));
}

namespace {

// Whether something answers a receive byte at the address: a read that
// writes nothing, not even a command byte, which a port expander without
// registers (a PCF8574 on a relay board or an LCD backpack) would take for
// its outputs.
bool Answers_at(uint8_t address) {
  const int handle = lgI2cOpen(kI2cBus, address, 0);
  // An address that cannot be opened counts as one where nothing answers.
  if (handle < 0) return false;
  const bool answers = lgI2cReadByte(handle) >= 0;
  lgI2cClose(handle);
  return answers;
}

// A kernel driver bound to 0x27: the device and the driver as sysfs names
// them, and the boot configuration's line that loads it.
void Explain_driver(const char* reason) {
  const char* what = "I2C bus 1";
  char device[64] = "";
  Host_read("/sys/bus/i2c/devices/1-0027/name", device, sizeof device);
  // The name file's text ends in a newline, which would break the report line. With no newline,
  // strcspn gives the length and the terminator is merely written again.
  device[strcspn(device, "\r\n")] = '\0';
  char driver[64] = "";
  Host_link_name("/sys/bus/i2c/devices/1-0027/driver", driver, sizeof driver);
  // Both host calls leave an empty string when they fail, so two empty names mean sysfs told
  // nothing and only general advice can be given.
  if (device[0] == '\0' && driver[0] == '\0') {
    Report_fail(what,
                "%s: a kernel driver holds 0x27 (i2cdetect -y 1 shows UU); remove the dtoverlay "
                "that loads it",
                reason);
    return;
  }
  char named[160];
  // The last three pieces make either " with driver pca953x" or, with an empty driver in the
  // middle, " with no driver bound yet".
  snprintf(named, sizeof named, "device \"%s\"%s%s%s", device[0] != '\0' ? device : "?",
           driver[0] != '\0' ? " with driver " : " with no driver bound", driver,
           driver[0] != '\0' ? "" : " yet");
  const Boot_line line = Boot_overlay_for("0x27");
  if (line.number > 0) {
    Report_fail(what,
                "%s: the kernel holds 0x27 for %s (i2cdetect -y 1 shows UU), loaded by line %d of "
                "%s (%s); remove that line and reboot",
                reason, named, line.number, line.file, line.text);
  } else {
    Report_fail(what,
                "%s: the kernel holds 0x27 for %s (i2cdetect -y 1 shows UU), from no dtoverlay= "
                "line of the boot configuration: a HAT's EEPROM or a device tree of its own loads "
                "it; sudo rmmod %s frees 0x27 until the next boot",
                reason, named, driver[0] != '\0' ? driver : "the driver");
  }
}

// "A0 and A2" for the address lines that are low at this address.
void Low_pins(uint8_t address, char* text, int size) {
  static const char* const kPins[] = {"A0", "A1", "A2"};
  const char* low[3] = {};
  int count = 0;
  for (int bit = 0; bit < 3; ++bit) {
    // A clear bit is a low address line: 0x22 ends in binary 010, so bits 0 and 2 are clear and A0
    // and A2 are listed.
    if ((address & (1 << bit)) == 0) low[count++] = kPins[bit];
  }
  Report_join(low, count, text, size);
}

}  // namespace

void Check_bus() {
  const char* what = "I2C bus 1";
  // On failure the negative error stays in the handle, which is how later steps know there is no
  // bus. Success does not show that a device is present; Check_expander finds that out.
  I2C_handle = lgI2cOpen(kI2cBus, kAddress, 0);
  if (I2C_handle >= 0) {
    Report_ok(what, "/dev/i2c-1 opens for 0x27");
    return;
  }
  const char* reason = lguErrorText(I2C_handle);
  // This error is taken as 0x27 being held by the kernel; the others are sorted below by the state
  // of the device node.
  if (I2C_handle == LG_I2C_OPEN_FAILED) {
    Explain_driver(reason);
    return;
  }
  switch (Host_node("i2c-1")) {
    case node_missing:
      Report_fail(what,
                  "%s: no /dev/i2c-1; enable I2C (sudo raspi-config, Interface Options; or "
                  "dtparam=i2c_arm=on in /boot/firmware/config.txt and i2c-dev in /etc/modules) "
                  "and reboot",
                  reason);
      break;
    case node_closed:
      Report_fail(what,
                  "%s: /dev/i2c-1 is not open to this user; join group i2c (sudo adduser $USER "
                  "i2c) and log in again",
                  reason);
      break;
    case node_usable:
      Report_fail(what, "%s, though /dev/i2c-1 is there to this user", reason);
      break;
  }
}

void Check_expander() {
  const char* what = "expander at 0x27";
  if (I2C_handle < 0) {
    Report_skip(what, "no I2C bus");
    return;
  }
  // First a read that writes nothing: until something answers at 0x27,
  // nothing is written to any address.
  const int answer = lgI2cReadByte(I2C_handle);
  if (answer >= 0) {
    const int port0 = Reg_read(kInputPort0);
    if (port0 < 0) {
      // Set although the register read failed: something did answer the bare read, so later steps
      // are skipped as "stopped answering" and not as "no expander".
      Expander_answers = true;
      Report_lost(what);
      return;
    }
    Expander_answers = true;
    Report_ok(what, "answers (input port 0 reads 0x%02x)", static_cast<unsigned>(port0));
    return;
  }
  const char* reason = lguErrorText(answer);
  int found = -1;
  int answering = 0;
  // Seven addresses at most, 0x20 to 0x26, take 7 * 4 characters and 6 separators of 2, 40 in all,
  // so the list fits.
  char addresses[64] = "";
  int used = 0;
  for (uint8_t address = kFirstAddress; address < kAddress; ++address) {
    if (!Answers_at(address)) continue;
    // Keeps the first address; it is used only when it is also the sole one.
    if (found < 0) found = address;
    used += snprintf(addresses + used, sizeof addresses - static_cast<size_t>(used), "%s0x%02x",
                     answering == 0 ? "" : ", ", address);
    ++answering;
  }
  if (answering == 0) {
    Report_fail(what,
                "no answer (%s), nor at 0x20..0x26: check VCC on 3V3, GND, SDA on GPIO 2 (pin 3) "
                "and SCL on GPIO 3 (pin 5), not swapped",
                reason);
    return;
  }
  if (answering > 1) {
    Report_fail(what,
                "no answer (%s); devices answer at %s: A0, A1 and A2 must all be tied to 3V3 for "
                "0x27",
                reason, addresses);
    return;
  }
  char low[32];
  // An address below 0x27 has at least one of its three low bits clear, so the list of low pins is
  // not empty here.
  Low_pins(static_cast<uint8_t>(found), low, sizeof low);
  Report_fail(what,
              "no answer (%s); a device answers at 0x%02x (%s low): A0, A1 and A2 must all be "
              "tied to 3V3 for 0x27",
              reason, static_cast<unsigned>(found), low);
}

// True means the skip line is already written and the caller must return. Only the first reason
// that holds is reported, the running service before the other two.
bool Writes_barred(const char* what) {
  if (Service_running) {
    Report_skip(what, "the service runs (above): the check writes nothing while it does");
  } else if (Bus_noisy) {
    Report_skip(what, "the bus loses transfers (above): the check writes nothing on it");
  } else if (Not_9555) {
    Report_skip(what, "not a 9555-type expander (above): the check writes nothing more to it");
  } else {
    return false;
  }
  return true;
}

void Check_9555() {
  const char* what = "9555 registers";
  // The short circuit keeps this to one skip line: Writes_barred is not asked once Expander_ready
  // has reported.
  if (!Expander_ready(what) || Writes_barred(what)) return;
  // The polarity register changes only how inputs read, not what the pins drive, so the patterns
  // can be tried without moving an output. A lost transfer returns without setting Not_9555: it
  // says nothing about the kind of part.
  for (const uint8_t pattern : kPatterns) {
    if (!Reg_write(kPolarityPort0, pattern)) {
      Report_lost(what);
      return;
    }
    const int back = Reg_read(kPolarityPort0);
    if (back < 0) {
      Report_lost(what);
      return;
    }
    if (back != pattern) {
      Not_9555 = true;
      Report_fail(what,
                  "polarity port 0 (register 4) reads 0x%02x after 0x%02x was written: the "
                  "device at 0x27 is not a 9555-type expander (check the part on the board)",
                  static_cast<unsigned>(back), static_cast<unsigned>(pattern));
      return;
    }
  }
  // A 9555's own behaviour: with port 0 all inputs, input port 0 reads the
  // complement of its pins under polarity 0xff. An MCP23017's register 4
  // enables interrupts, and holds any value as well.
  if (!Reg_write(kConfigPort0, kAllInputs) || !Reg_write(kPolarityPort0, 0x00)) {
    Report_lost(what);
    return;
  }
  const int plain = Reg_read(kInputPort0);
  // A failure in either read or in the write between them ends as a negative value in inverted, so
  // the one test below covers all three.
  const bool inverted_written = plain >= 0 && Reg_write(kPolarityPort0, 0xff);
  const int inverted = inverted_written ? Reg_read(kInputPort0) : -1;
  // Polarity goes back to 0 before the verdict, so on both outcomes input port 0 reads true pin
  // levels again.
  if (inverted < 0 || !Reg_write(kPolarityPort0, 0x00)) {
    Report_lost(what);
    return;
  }
  // With pins reading 0x3c plainly, a 9555 must give 0xc3 here; a part that ignores the register
  // gives 0x3c again.
  if (inverted != (plain ^ 0xff)) {
    Not_9555 = true;
    Report_fail(what,
                "not a 9555-type expander: a part at 0x27 keeps register 4 but does not invert "
                "(an MCP23017?): input port 0 reads 0x%02x under polarity 0x00 and 0x%02x under "
                "0xff; check the part on the board",
                static_cast<unsigned>(plain), static_cast<unsigned>(inverted));
    return;
  }
  Report_ok(what,
            "patterns written to polarity port 0 (register 4) read back, and input port 0 reads "
            "inverted under polarity 0xff");
}

void Check_int_at_rest() {
  const char* what = "INT at rest";
  if (!Gpio4_claimed) {
    Report_skip(what, "GPIO 4 is not ours");
    return;
  }
  // Writes_barred is not asked, since this step only reads.
  if (!Expander_ready(what)) return;
  // Reading an input port clears the interrupt its changes raised. Both are read so that a change
  // from before the check does not pass for a stuck line.
  if (Reg_read(kInputPort0) < 0 || Reg_read(kInputPort1) < 0) {
    Report_lost(what);
    return;
  }
  const int level = Read_int_line();
  if (level < 0) {
    Report_fail(what, "GPIO 4 does not read: %s", lguErrorText(level));
  } else if (level == 0) {
    Report_fail(what,
                "GPIO 4 reads low after both input ports are read: INT is stuck low; look for a "
                "short to GND, or another device that holds the line");
  } else {
    // The INT tests that follow the loopback run only if this was set; on a line already low they
    // could not see INT fall.
    Int_released = true;
    Report_ok(what, "GPIO 4 reads high after both input ports are read");
  }
}
