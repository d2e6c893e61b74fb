/* Blinks GPIO 17 three times, then reads a sensor on I2C bus 1 at 0x48
 * whose registers are bytes: its identity at 0x0f, and its temperature
 * in 1/16 degrees at 0x20 and 0x21 (low byte first, an SMBus word). */
#include <lgpio.h>
#include <stdio.h>

static int failed(const char *what, int status) {
  fprintf(stderr, "%s: %s\n", what, lguErrorText(status));
  return 1;
}

int main(void) {
  const int chip = lgGpiochipOpen(0);
  if (chip < 0) return failed("gpiochip0", chip);
  int status = lgGpioClaimOutput(chip, 0, 17, 0);
  if (status < 0) return failed("GPIO 17", status);
  for (int i = 0; i < 3; ++i) {
    lgGpioWrite(chip, 17, 1);
    lguSleep(0.5);
    lgGpioWrite(chip, 17, 0);
    lguSleep(0.5);
  }
  printf("blinked GPIO 17 three times\n");

  const int sensor = lgI2cOpen(1, 0x48, 0);
  if (sensor < 0) return failed("sensor", sensor);
  const int identity = lgI2cReadByteData(sensor, 0x0f);
  if (identity < 0) return failed("identity", identity);
  printf("sensor 0x%02x\n", identity);
  const int temperature = lgI2cReadWordData(sensor, 0x20);
  if (temperature < 0) return failed("temperature", temperature);
  printf("temperature %.4f C\n", (short)temperature / 16.0);

  lgI2cClose(sensor);
  lgGpioFree(chip, 17);
  lgGpiochipClose(chip);
  return 0;
}
