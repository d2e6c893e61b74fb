// A small monitor of the CAT9555 at 0x27 with the program's output format,
// for the checker's own tests. With BROKEN_MONITOR_FAULT unset it behaves;
// set, it has one fault:
//   prints-failed-read     prints the low byte of a failed read of port 1
//   loses-alert            clears the alert flag after the read of port 1,
//                          so an alert during the read is lost
//   skips-inversion        writes port 0 after 51 ticks, once
//   reports-every-failure  reports `does not answer` at every failed transfer
//   extra-stdout           prints a debug line on standard output
//   allocates-per-record   allocates and frees a block for each alert record
//   stays-unconfigured     writes no set-up when the expander answers again
#include <lgpio.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> alert{1};  // one read at start
int i2c = -1;
bool failing = false;
const char* fault = "";

bool has(const char* name) { return std::strcmp(fault, name) == 0; }

int p0 = 0x00;
bool p0_written = false;

bool write_setup() {
  if (has("stays-unconfigured")) return true;
  if (p0_written && lgI2cWriteByteData(i2c, 2, p0) < 0) return false;
  return lgI2cWriteByteData(i2c, 6, 0x00) >= 0 && lgI2cWriteByteData(i2c, 7, 0xff) >= 0 &&
         lgI2cWriteByteData(i2c, 5, 0x00) >= 0;
}

void note(int result) {
  if (result < 0 && (!failing || has("reports-every-failure"))) {
    failing = true;
    std::fprintf(stderr, "cat9555: expander 0x27 on I2C bus 1 does not answer: %s\n",
                 lguErrorText(result));
  } else if (result >= 0 && failing && write_setup()) {
    failing = false;
    alert.store(1);
    std::fprintf(stderr, "cat9555: expander 0x27 on I2C bus 1 answers again; configured again\n");
  }
}

int read_reg(int reg) {
  const int result = lgI2cReadByteData(i2c, reg);
  note(result);
  return result;
}

void write_reg(int reg, int value) { note(lgI2cWriteByteData(i2c, reg, value)); }

void* volatile block = nullptr;

// Only calls with records count as alerts.
void on_alerts(int count, lgGpioAlert_p /*alerts*/, void* /*user*/) {
  if (count > 0) alert.store(1);
  if (!has("allocates-per-record")) return;
  for (int i = 0; i < count; ++i) {
    block = std::malloc(16);
    std::free(block);
  }
}

int last = 0xff;

void poll_port1() {
  const bool loses = has("loses-alert");
  if (!loses) alert.store(0);
  const bool was_failing = failing;
  const int value = read_reg(1);
  if (loses) alert.store(0);
  if (was_failing && value >= 0) {
    alert.store(1);  // the read came before the set-up
    return;
  }
  if (value < 0) {
    alert.store(1);
    if (!has("prints-failed-read")) return;
  }
  const int byte = value & 0xff;
  if (byte == last) return;
  last = byte;
  std::printf("port 1:%x\r\n", static_cast<unsigned>(byte));
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (const char* f = std::getenv("BROKEN_MONITOR_FAULT")) fault = f;
  const int chip = lgGpiochipOpen(0);
  std::puts(chip >= 0 ? "open pi gpiochip" : "gpiochip0 open failed");
  i2c = lgI2cOpen(1, 0x27, 0);
  lgGpioClaimInput(chip, LG_SET_PULL_UP, 4);
  lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1);
  lgGpioSetSamplesFunc(on_alerts, nullptr);
  write_reg(6, 0x00);
  write_reg(7, 0xff);
  for (int port = 0; port < 2; ++port) {
    const int value = read_reg(6 + port);
    if (value >= 0) std::printf("cfg_port%d:%x \r\n", port, static_cast<unsigned>(value));
  }
  write_reg(5, 0x00);
  int ticks = 0;
  int period = has("skips-inversion") ? 51 : 50;
  for (long tick = 1;; ++tick) {
    lguSleep(0.02);
    if (++ticks == period) {
      ticks = 0;
      period = 50;
      p0 ^= 0xff;
      p0_written = true;
      write_reg(2, p0);
    }
    if (tick == 100 && has("extra-stdout")) std::printf("debug: tick %ld\n", tick);
    if (alert.load() != 0) poll_port1();
  }
}
