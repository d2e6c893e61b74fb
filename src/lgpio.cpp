#include "src/lgpio.h"

#include <lgpio.h>

#include <cstdio>
#include <cstring>

int32_t Gpio_handle = 0;
int32_t I2C_handle = 0;
int32_t SPI_handle = 0;

namespace {

constexpr int kPi5Chip = 4;
constexpr int kOtherChip = 0;
constexpr int kI2cBus = 1;
constexpr int kLastChip = 63;

// The labels of the chip that carries the 40-pin header: Pi 5, Pi 4 and
// 400, Pi 0 to 3. The label decides: line names differ between device
// trees, and chip numbers between kernels.
constexpr const char* kHeaderLabels[] = {"pinctrl-rp1", "pinctrl-bcm2711", "pinctrl-bcm2835"};

// The header's label that the chip behind handle has, or nullptr.
const char* Header_label(int32_t handle) {
  lgChipInfo_t info{};
  if (lgGpioGetChipInfo(handle, &info) != 0) return nullptr;
  for (const char* label : kHeaderLabels) {
    if (strncmp(info.label, label, sizeof info.label) == 0) return label;
  }
  return nullptr;
}

// Kernels from 6.6.45 number a Pi 5's chips anew (the header's gpiochip0,
// no gpiochip4 unless the OS adds a link): the first chip, by number,
// whose label is the header's, other than the one that just failed.
// Every other chip opened is closed again; a missing number fails at once,
// and the search stops at the first match, since each close sleeps 100 ms
// in lgpio.
void Find_header_chip(int failed) {
  for (int chip = 0; chip <= kLastChip; ++chip) {
    if (chip == failed) continue;
    const int32_t handle = lgGpiochipOpen(chip);
    if (handle < 0) continue;
    const char* label = Header_label(handle);
    if (label == nullptr) {
      lgGpiochipClose(handle);
      continue;
    }
    fprintf(stderr,
            "cat9555: no gpiochip%d on this kernel; using gpiochip%d, the header's chip (%s)\n",
            failed, chip, label);
    Gpio_handle = handle;
    return;
  }
}

}  // namespace

int32_t Lgpio_export() {
  FILE* probe = popen("cat /proc/cpuinfo | grep 'Pi 5'", "r");
  if (probe == nullptr) {
    puts("The Raspberry PI model is not determine!");
    return -1;
  }
  char line[4];
  const bool pi5 = fgets(line, sizeof line, probe) != nullptr;
  pclose(probe);
  const int chip = pi5 ? kPi5Chip : kOtherChip;
  Gpio_handle = lgGpiochipOpen(chip);
  if (Gpio_handle < 0) {
    puts(pi5 ? "gpiochip4 open failed" : "gpiochip0 open failed");
    Find_header_chip(chip);
    return Gpio_handle < 0 ? -1 : 0;
  }
  puts(pi5 ? "open pi 5 gpiochip" : "open pi gpiochip");
  return 0;
}

int32_t Lgpio_set_pinmode(int32_t pin, int32_t mode) {
  if (mode == 1) {
    lgGpioClaimOutput(Gpio_handle, 0, pin, 0);
  } else if (mode == 0) {
    lgGpioClaimInput(Gpio_handle, LG_SET_PULL_UP, pin);
  }
  return 0;
}

uint8_t Lgpio_read_pin(int32_t pin) {
  const auto level = static_cast<uint8_t>(lgGpioRead(Gpio_handle, pin));
  printf("port:%d\r\n", level);
  return level;
}

void Lgpio_write_pin(int32_t pin, int32_t level) { lgGpioWrite(Gpio_handle, pin, level); }

void LG_I2C_Init(uint8_t address) { I2C_handle = lgI2cOpen(kI2cBus, address, 0); }

void delay(uint32_t milliseconds) { lguSleep(static_cast<double>(milliseconds) / 1000.0); }

void LG_SPI_Init(int32_t device, int32_t channel, int32_t speed) {
  SPI_handle = lgSpiOpen(device, channel, speed, 0);
}

void LG_SPI_writebyte(uint8_t value) {
  const char buffer[1] = {static_cast<char>(value)};
  lgSpiWrite(SPI_handle, buffer, 1);
}

void LG_SPI_write_bytes(const uint8_t* buffer, int32_t count) {
  lgSpiWrite(SPI_handle, reinterpret_cast<const char*>(buffer), count);
}

void LG_PWM(int32_t pin, float frequency, float duty_cycle) {
  lgTxPwm(Gpio_handle, pin, frequency, duty_cycle, 0, 0);
}
