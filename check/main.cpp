// cat9555-check: checks a CAT9555 set-up on a Raspberry Pi step by step,
// through lgpio as the program reaches it, and names the likely cause and
// the fix of what fails.
#include <lgpio.h>

#include <cstdio>
#include <cstring>

#include "check/check.h"
#include "check/registers.h"
#include "check/report.h"
#include "check/stop.h"
#include "src/linked_to.h"

#ifndef CAT9555_VERSION
#define CAT9555_VERSION "unknown"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: cat9555-check [--help | --version]\n"
    "\n"
    "Checks the set-up of a CAT9555 I/O expander on a Raspberry Pi, as the\n"
    "cat9555 program uses it, one line a check, in order:\n"
    "  GPIO chip         the chip the program opens on this model opens\n"
    "  GPIO 4 free       GPIO 4 (INT) can be claimed as a pulled-up input\n"
    "  I2C bus 1         /dev/i2c-1 opens for address 0x27\n"
    "  expander at 0x27  it answers; if not, which of 0x20..0x26 does\n"
    "  I2C bus quality   a burst of reads of input port 0, none failing\n"
    "  9555 registers    register 4 holds a value and inverts input port 0\n"
    "  INT at rest       GPIO 4 reads high after both input ports are read\n"
    "  loopback          which port-1 pins follow which port-0 pins\n"
    "  INT on GPIO 4     a change pulls GPIO 4 low, a read lets it go\n"
    "  restore           every register written is written back as found\n"
    "Each line starts with ok, FAIL or skip; a FAIL line names the likely\n"
    "cause and the fix. The check writes to what answers at 0x27, and to\n"
    "nothing else; nothing while the cat9555 service runs (stop it first).\n"
    "Ctrl-C writes back what it changed before it ends.\n"
    "\n"
    "Exit status: 0 when no check failed (skips allowed), 1 when one failed,\n"
    "2 on a usage error, 128 + the signal when stopped by SIGINT, SIGTERM or\n"
    "SIGHUP.\n";

// The argument as a message may show it: a byte that is not printable
// ASCII as \xNN.
void Print_escaped(FILE* to, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte <= 0x7e && byte != '\\') {
      fputc(byte, to);
    } else {
      fprintf(to, "\\x%02x", byte);
    }
  }
}

}  // namespace

int Check_restore(int stopped_by) {
  const char* what = "restore";
  char written[64] = "";
  const bool wrote = Reg_written(written, sizeof written);
  int failed_reg = -1;
  const int restored = wrote ? Reg_restore(&failed_reg) : 0;
  // What was held, let go: GPIO 4, then the chip and the bus.
  const char* held[3] = {};
  int count = 0;
  if (Gpio4_claimed) held[count++] = "GPIO 4";
  if (Chip_handle >= 0) held[count++] = "the chip";
  if (I2C_handle >= 0) held[count++] = "the bus";
  char let_go[64] = "nothing";
  if (count > 0) Report_join(held, count, let_go, sizeof let_go);
  if (Gpio4_claimed) lgGpioFree(Chip_handle, kIntPin);
  if (Chip_handle >= 0) lgGpiochipClose(Chip_handle);
  if (I2C_handle >= 0) lgI2cClose(I2C_handle);
  // A signal that came during the last step or the restore stops the run
  // as well: it is said here.
  if (stopped_by == 0) stopped_by = Stop_take();
  char stopped[32] = "";
  if (stopped_by != 0) snprintf(stopped, sizeof stopped, " (stopped by %s)", Stop_name(stopped_by));
  if (restored < 0) {
    Report_fail(what,
                "register %d not written back (%s): the expander stopped answering; once it "
                "answers again, power it off and on to reset its registers%s",
                failed_reg, lguErrorText(restored), stopped);
  } else if (wrote) {
    Report_ok(what, "%s written back as found%s; let go of %s", written, stopped, let_go);
  } else {
    Report_ok(what, "no register written%s; let go of %s", stopped, let_go);
  }
  return stopped_by;
}

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("cat9555-check %s (%s)\n", CAT9555_VERSION, kLinkedTo);
    return 0;
  }
  if (argc > 1) {
    fputs("cat9555-check: unknown argument '", stderr);
    Print_escaped(stderr, argv[1]);
    fputs("'\nUsage: cat9555-check [--help | --version]\n", stderr);
    return 2;
  }
  // Before lgpio starts a thread: every thread inherits the mask, so a
  // stop waits for the check, which looks for one between its steps.
  Stop_hold();
  using Step = void (*)();
  constexpr Step kSteps[] = {Check_chip,        Check_gpio4,           Check_bus,
                             Check_expander,    Check_bus_quality,     Check_9555,
                             Check_int_at_rest, Check_loopback_and_int};
  int stopped_by = 0;
  for (const Step step : kSteps) {
    stopped_by = Stop_take();
    if (stopped_by != 0) break;
    step();
  }
  stopped_by = Check_restore(stopped_by);
  if (stopped_by != 0) return 128 + stopped_by;
  return Report_failures() > 0 ? 1 : 0;
}
