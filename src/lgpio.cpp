#include "src/lgpio.h"

#include <lgpio.h>

#include <cstdio>

#include "src/header_chip.h"

int32_t Gpio_handle = 0;
int32_t I2C_handle = 0;
int32_t SPI_handle = 0;

namespace {

constexpr int kPi5Chip = 4;
constexpr int kOtherChip = 0;
constexpr int kI2cBus = 1;
// The chip the probe chose, for a later open, and the one in Gpio_handle.
int probed_chip = kOtherChip;
int opened_chip = kOtherChip;

// Set when a search found chips, none of them the header's (not a
// Raspberry Pi): searching again would only close them again, and each
// close sleeps 100 ms in lgpio.
bool no_header_chip = false;

// Kernels from 6.6.45 number a Pi 5's chips anew (the header's gpiochip0,
// no gpiochip4 unless the OS adds a link): where the probe's chip does not
// open, the header's chip is used, found by its label.
void Use_header_chip_instead(int failed) {
  int chip = 0;
  const char* label = nullptr;
  bool others = false;
  const int32_t handle = Open_header_chip(failed, &chip, &label, &others);
  if (handle < 0) {
    no_header_chip = others;
    return;
  }
  fprintf(stderr,
          "cat9555: no gpiochip%d on this kernel; using gpiochip%d, the header's chip (%s)\n",
          failed, chip, label);
  Gpio_handle = handle;
  opened_chip = chip;
}

// A chip that opens may still not be the header's: a Compute Module 5 is
// no "Pi 5" to the probe, and on kernels before 6.6.45 its gpiochip0 is
// one of the SoC's. Then the header's chip is used; where there is none
// (not a Raspberry Pi), the chip opened is kept.
void Check_header_chip(int chip) {
  const char* found = Chip_label(Gpio_handle);
  if (found == nullptr || Is_header_label(found)) return;
  char wrong[sizeof(lgChipInfo_t::label)];
  snprintf(wrong, sizeof wrong, "%s", found);
  int header = 0;
  const char* label = nullptr;
  bool others = false;
  const int32_t handle = Open_header_chip(chip, &header, &label, &others);
  if (handle < 0) {
    fprintf(stderr,
            "cat9555: gpiochip%d is not the header's chip (%s), and no chip here is; "
            "using gpiochip%d\n",
            chip, wrong, chip);
    return;
  }
  fprintf(stderr,
          "cat9555: gpiochip%d is not the header's chip (%s); using gpiochip%d, the header's "
          "chip (%s)\n",
          chip, wrong, header, label);
  lgGpiochipClose(Gpio_handle);
  Gpio_handle = handle;
  opened_chip = header;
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
  probed_chip = chip;
  opened_chip = chip;
  Gpio_handle = lgGpiochipOpen(chip);
  if (Gpio_handle < 0) {
    puts(pi5 ? "gpiochip4 open failed" : "gpiochip0 open failed");
    Use_header_chip_instead(chip);
    return Gpio_handle < 0 ? -1 : 0;
  }
  puts(pi5 ? "open pi 5 gpiochip" : "open pi gpiochip");
  Check_header_chip(chip);
  return 0;
}

int32_t Lgpio_open_again() {
  if (no_header_chip) return -1;
  opened_chip = probed_chip;
  Gpio_handle = lgGpiochipOpen(probed_chip);
  if (Gpio_handle < 0) {
    Use_header_chip_instead(probed_chip);
    return Gpio_handle < 0 ? -1 : opened_chip;
  }
  Check_header_chip(probed_chip);
  return opened_chip;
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
