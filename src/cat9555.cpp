#include "src/cat9555.h"

#include <lgpio.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "src/failure_report.h"
#include "src/lgpio.h"

static_assert(std::atomic<uint8_t>::is_always_lock_free, "int_flag must be lock-free");

std::atomic<uint8_t> int_flag{0};
uint32_t t = 0;
uint8_t p0_val = 0x00;
uint8_t p1_val = 0xFF;
uint8_t res = 0;
bool bus_failing = false;

namespace {

constexpr uint32_t kTickMs = 20;
constexpr uint32_t kTicksPerInversion = 50;

// True once output port 0 has been written: from then on its value is part
// of the set-up.
bool p0_written = false;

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

// Once a second, with the inversion: an expander that lost its supply for
// a moment between two transfers (a relay or a motor pulling the rail
// down) comes back with its power-on registers, every pin an input,
// without any transfer failing. Configuration port 0 then reads 0xff: the
// set-up is written again, and port 1 read on the next tick. A read that
// ends a run of failures came before the set-up: it tells nothing.
void Check_setup() {
  const bool was_failing = bus_failing;
  const int value = Read_reg(kConfigPort0);
  if (value < 0 || was_failing || value == 0x00) return;
  fprintf(stderr,
          "cat9555: expander 0x27 on I2C bus 1 lost its set-up (configuration port 0 reads "
          "0x%02x); configured again\n",
          static_cast<unsigned>(value));
  const int written = Write_setup();
  if (written < 0) {
    Note_transfer(written);
    return;
  }
  int_flag.store(1);
}

}  // namespace

int Write_setup() {
  if (p0_written) {
    const int written = lgI2cWriteByteData(I2C_handle, kOutputPort0, p0_val);
    if (written < 0) return written;
  }
  for (const auto& [reg, value] : {std::pair<uint8_t, uint8_t>{kConfigPort0, 0x00},
                                   {kConfigPort1, 0xFF},
                                   {kPolarityPort1, 0x00}}) {
    const int written = lgI2cWriteByteData(I2C_handle, reg, value);
    if (written < 0) return written;
  }
  return 0;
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
      Report_bus_failing(result);
    }
    return;
  }
  if (!bus_failing || Write_setup() < 0) return;
  bus_failing = false;
  int_flag.store(1);
  Report_bus_answers();
}

void Write_reg(uint8_t reg, uint8_t value) {
  Note_transfer(lgI2cWriteByteData(I2C_handle, reg & 7, value));
}

int Read_reg(uint8_t reg) {
  const int result = lgI2cReadByteData(I2C_handle, reg & 7);
  Note_transfer(result);
  return result;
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

void Read_pin_state(int /*num_alerts*/, lgGpioAlert_p /*alerts*/, void* /*userdata*/) {
  if (int_flag.load() == 0) int_flag.store(1);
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
    Check_setup();
    Retry_opens();
    Report_second();
  }
  if constexpr (kWatchLevel) {
    if (Int_claimed()) Watch_int();
  }
  if (int_flag.load() == 1) Poll_port1();
}
