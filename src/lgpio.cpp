#include "src/lgpio.h"

#include <lgpio.h>

#include <cstdio>

int32_t Gpio_handle = 0;
int32_t I2C_handle = 0;
int32_t SPI_handle = 0;

namespace {

constexpr int kPi5Chip = 4;
constexpr int kOtherChip = 0;
constexpr int kI2cBus = 1;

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
  Gpio_handle = lgGpiochipOpen(pi5 ? kPi5Chip : kOtherChip);
  if (Gpio_handle < 0) {
    puts(pi5 ? "gpiochip4 open failed" : "gpiochip0 open failed");
    return -1;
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
