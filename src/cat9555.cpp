#include "src/cat9555.h"

#include <lgpio.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "src/lgpio.h"

// The build's way of watching INT on GPIO 4, as CMake's CAT9555_INT_WATCH
// names it: "ALERT" arms lgpio's alert, whose thread calls Read_pin_state;
// "LEVEL" reads the line's level once a tick and arms nothing, so that no
// thread polls the line between ticks.
#ifndef CAT9555_INT_WATCH
#define CAT9555_INT_WATCH "ALERT"
#endif

static_assert(std::atomic<uint8_t>::is_always_lock_free, "int_flag must be lock-free");

std::atomic<uint8_t> int_flag{0};
uint32_t t = 0;
uint8_t p0_val = 0x00;
uint8_t p1_val = 0xFF;
uint8_t res = 0;

namespace {

constexpr std::string_view kIntWatch = CAT9555_INT_WATCH;
static_assert(kIntWatch == "ALERT" || kIntWatch == "LEVEL", "CAT9555_INT_WATCH is ALERT or LEVEL");
constexpr bool kWatchLevel = kIntWatch == "LEVEL";

constexpr uint8_t kAddress = 0x27;
constexpr int32_t kIntPin = 4;
constexpr uint32_t kTickMs = 20;
constexpr uint32_t kTicksPerInversion = 50;
constexpr int kAlertWaits = 20;
constexpr int kAlertReclaims = 5;

constexpr uint8_t kInputPort1 = 1;
constexpr uint8_t kOutputPort0 = 2;
constexpr uint8_t kPolarityPort1 = 5;
constexpr uint8_t kConfigPort0 = 6;
constexpr uint8_t kConfigPort1 = 7;

// True from a failed transfer until the next one that works, so that a run
// of bus failures is reported once when it starts and once when it ends.
bool bus_failing = false;
// True once output port 0 has been written: from then on its value is part
// of the set-up.
bool p0_written = false;

// The expander's set-up, as start-up writes it: output port 0 first (if it
// has been written), so that its pins come up at their level when they
// turn into outputs. False at the first write that fails.
bool Write_setup() {
  if (p0_written && lgI2cWriteByteData(I2C_handle, kOutputPort0, p0_val) < 0) return false;
  return lgI2cWriteByteData(I2C_handle, kConfigPort0, 0x00) >= 0 &&
         lgI2cWriteByteData(I2C_handle, kConfigPort1, 0xFF) >= 0 &&
         lgI2cWriteByteData(I2C_handle, kPolarityPort1, 0x00) >= 0;
}

// Without an open bus every transfer fails alike: the open's failure, reported
// once, is the cause, so nothing more is said. An expander that answers
// again may have lost its supply meanwhile and come back with its power-on
// registers (every pin an input): it is set up again before anything else,
// and port 1 is read on the next tick. While a write of the set-up fails,
// the run of failures goes on.
void Note_transfer(int result) {
  if (I2C_handle < 0) return;
  if (result < 0) {
    if (!bus_failing) {
      bus_failing = true;
      fprintf(stderr, "cat9555: expander 0x27 on I2C bus 1 does not answer: %s\n",
              lguErrorText(result));
    }
    return;
  }
  if (!bus_failing || !Write_setup()) return;
  bus_failing = false;
  int_flag.store(1);
  fprintf(stderr, "cat9555: expander 0x27 on I2C bus 1 answers again; configured again\n");
}

// True from a lost report until the next one that reaches standard output.
bool output_failing = false;

// A standard output inherited non-blocking (a pipe whose reader is slow)
// fails a write with EAGAIN, and stdio drops the line: before a report the
// program waits for room, at most a tick, so that a slow reader loses no
// report. Where stdout is ready (a file, a terminal, a pipe with room) the
// poll returns at once.
void Wait_for_stdout() {
  pollfd out = {STDOUT_FILENO, POLLOUT, 0};
  while (poll(&out, 1, static_cast<int>(kTickMs)) < 0 && errno == EINTR) {
  }
}

// Each report is judged on its own: no error of an earlier write counts.
void Start_report() {
  Wait_for_stdout();
  clearerr(stdout);
  errno = 0;
}

// A report is lost when its printf or the flush of its line fails (a full
// disk under a redirect, a full device): said once when a run of losses
// starts and once when it ends.
void Note_report(int printed, int error) {
  if (printed >= 0 && fflush(stdout) == EOF) error = errno;
  const bool lost = printed < 0 || ferror(stdout) != 0;
  if (lost && !output_failing) {
    output_failing = true;
    fprintf(stderr, "cat9555: cannot write to standard output: %s\n", strerror(error));
  } else if (!lost && output_failing) {
    output_failing = false;
    fprintf(stderr, "cat9555: can write to standard output again\n");
  }
}

// True from a failed read of GPIO 4 until the next one that works.
bool line_failing = false;

// INT is active low: a low GPIO 4 means a pin of port 1 differs from its
// level at the last read of the port, and the expander holds it low until
// the port is read or the pin returns.
void Watch_int() {
  const int level = lgGpioRead(Gpio_handle, kIntPin);
  if (level < 0) {
    if (!line_failing) {
      line_failing = true;
      fprintf(stderr, "cat9555: cannot read GPIO 4: %s\n", lguErrorText(level));
    }
    return;
  }
  if (line_failing) {
    line_failing = false;
    fprintf(stderr, "cat9555: GPIO 4 reads again\n");
  }
  if (level == 0 && int_flag.load() == 0) int_flag.store(1);
}

int Claim_alert() {
  // Active low with the rising edge: the record comes when INT asserts.
  // Not LG_FALLING_EDGE, though INT asserts by pulling GPIO 4 low: lgpio
  // hands the line flags and the edge to the kernel in one event request,
  // and the kernel detects edges on the logical level, which active-low
  // inverts. INT's electrical fall is a logical rise.
  return lgGpioClaimAlert(Gpio_handle, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, kIntPin, -1);
}

// lgpio calls back about every 0.5 ms once the alert is armed, so one tick
// without a call means its alert thread slept through the claim.
bool Alerts_arrive() {
  for (int i = 0; i < kAlertWaits; ++i) {
    delay(1);
    if (int_flag.load() != 0) return true;
  }
  return false;
}

void Wait_for_alerts() {
  for (int reclaims = 0; !Alerts_arrive(); ++reclaims) {
    if (reclaims == kAlertReclaims) {
      fprintf(stderr, "cat9555: no alerts arrive from GPIO 4\n");
      return;
    }
    Claim_alert();
  }
}

void Print_config(uint8_t reg, int port) {
  // A read that ends a run of failures comes before the set-up: once that
  // is written, the register is read again.
  const bool was_failing = bus_failing;
  int value = Read_reg(reg);
  if (value >= 0 && was_failing && !bus_failing) value = Read_reg(reg);
  if (value < 0) {
    if (I2C_handle < 0) return;
    fprintf(stderr, "cat9555: cannot read configuration port %d (register %d): %s\n", port, reg,
            lguErrorText(value));
    return;
  }
  Start_report();
  const int printed = printf("cfg_port%d:%x \r\n", port, static_cast<unsigned>(value));
  Note_report(printed, errno);
}

}  // namespace

void Write_reg(uint8_t reg, uint8_t value) {
  Note_transfer(lgI2cWriteByteData(I2C_handle, reg & 7, value));
}

int Read_reg(uint8_t reg) {
  const int result = lgI2cReadByteData(I2C_handle, reg & 7);
  Note_transfer(result);
  return result;
}

void Read_pin_state(int /*num_alerts*/, lgGpioAlert_p /*alerts*/, void* /*userdata*/) {
  if (int_flag.load() == 0) int_flag.store(1);
}

void Cat9555_Init() {
  Lgpio_export();
  if (Gpio_handle < 0) {
    fprintf(stderr, "cat9555: cannot open the GPIO chip: %s\n", lguErrorText(Gpio_handle));
  }
  LG_I2C_Init(kAddress);
  if (I2C_handle < 0) {
    fprintf(stderr, "cat9555: cannot open I2C bus 1 address 0x27: %s\n", lguErrorText(I2C_handle));
  }
  Lgpio_set_pinmode(kIntPin, 0);
  Lgpio_write_pin(kIntPin, 1);
  if constexpr (kWatchLevel) {
    // The write made GPIO 4 an output: claim it as a pulled-up input again.
    Lgpio_set_pinmode(kIntPin, 0);
    return;
  }
  const int claim = Claim_alert();
  lgGpioSetSamplesFunc(Read_pin_state, nullptr);
  if (claim < 0) {
    fprintf(stderr, "cat9555: cannot claim the alert on GPIO 4: %s\n", lguErrorText(claim));
    return;
  }
  Wait_for_alerts();
}

void Poll_port1() {
  // Cleared before the read: an alert during the read sets it again.
  int_flag.store(0);
  // A read made while transfers fail (one that ends the run comes before
  // the set-up) may not see the configured expander's pins: no data.
  const bool was_failing = bus_failing;
  const int value = Read_reg(kInputPort1);
  if (value < 0 || was_failing) {
    int_flag.store(1);
    return;
  }
  res = static_cast<uint8_t>(value);
  if (res == p1_val) {
    int_flag.store(1);
    return;
  }
  p1_val = res;
  Start_report();
  const int printed = printf("port 1:%x\r\n", p1_val);
  Note_report(printed, errno);
}

void Run_tick() {
  delay(kTickMs);
  ++t;
  if (t > kTicksPerInversion - 1) {
    t = 0;
    p0_val = static_cast<uint8_t>(~p0_val);
    p0_written = true;
    Write_reg(kOutputPort0, p0_val);
  }
  if constexpr (kWatchLevel) Watch_int();
  if (int_flag.load() == 1) Poll_port1();
}

#ifndef CAT9555_VERSION
#define CAT9555_VERSION "unknown"
#endif

// Only --help and --version have a meaning, and both end the program before
// the hardware is touched: asking for help must not start driving port 0.
// Every other argument is ignored, as it always was.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    printf(
        "Usage: cat9555 [--help | --version]\n"
        "Drives a CAT9555 I/O expander at 0x27 on I2C bus 1: port 0 as outputs, inverted\n"
        "about once a second; port 1 as inputs, printed when it changes after an alert\n"
        "on GPIO 4. Runs until it is killed. The manual: man cat9555\n");
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    printf("cat9555 %s\n", CAT9555_VERSION);
    return 0;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Cat9555_Init();
  Write_reg(kConfigPort0, 0x00);
  Write_reg(kConfigPort1, 0xFF);
  Print_config(kConfigPort0, 0);
  Print_config(kConfigPort1, 1);
  Write_reg(kPolarityPort1, 0x00);
  for (;;) Run_tick();
}
