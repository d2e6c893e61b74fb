// Start-up's opens and claims, and their retry: at boot the service may
// start before udev has made /dev/i2c-1 or the GPIO chip's node usable, and
// GPIO 4 may still be held by another program (the bring-up check, an
// earlier instance). What failed is tried again once a second, quietly,
// for as long as the program runs, and said when it works.
#include <lgpio.h>

#include <cstdio>

#include "src/cat9555.h"
#include "src/lgpio.h"

namespace {

constexpr int kAlertWaits = 20;
constexpr int kAlertReclaims = 5;

bool chip_open = false;
bool int_claimed = false;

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

// GPIO 4 as a pulled-up input, then (alert build) the alert armed on it.
// INT is open drain and idles high through the pull-up; GPIO 4 is never
// written, since lgpio turns a write to an input into an output claim,
// which would drive the line high against INT pulling it low. The alert
// claim frees the line and requests it again without the pull-up flag;
// the pin's bias stays as the input claim set it. Returns the first
// failed result (a line another program holds fails the input claim), or
// 0.
int Claim_int() {
  const int input = lgGpioClaimInput(Gpio_handle, LG_SET_PULL_UP, kIntPin);
  if (kWatchLevel || input < 0) return input;
  return Claim_alert();
}

void Open_bus() {
  LG_I2C_Init(kAddress);
  if (I2C_handle < 0) return;
  // As after "answers again": the set-up, then port 1 on the next tick.
  const int written = Write_setup();
  if (written < 0) {
    fprintf(stderr, "cat9555: I2C bus 1 address 0x27 opened\n");
    Note_transfer(written);
    return;
  }
  int_flag.store(1);
  fprintf(stderr, "cat9555: I2C bus 1 address 0x27 opened; configured\n");
}

void Claim_int_again() {
  if (Claim_int() < 0) return;
  int_claimed = true;
  if constexpr (kWatchLevel) {
    fprintf(stderr, "cat9555: GPIO 4 claimed\n");
    return;
  }
  fprintf(stderr, "cat9555: GPIO 4 claimed; alert armed\n");
  // The first callback is awaited as at start, from a clear flag; then
  // port 1 is read on the next tick, for a change made while unwatched.
  int_flag.store(0);
  Wait_for_alerts();
  int_flag.store(1);
}

}  // namespace

void Cat9555_Init() {
  chip_open = Lgpio_export() == 0;
  if (Gpio_handle < 0) {
    fprintf(stderr, "cat9555: cannot open the GPIO chip: %s\n", lguErrorText(Gpio_handle));
  }
  LG_I2C_Init(kAddress);
  if (I2C_handle < 0) {
    fprintf(stderr, "cat9555: cannot open I2C bus 1 address 0x27: %s\n", lguErrorText(I2C_handle));
  }
  const int claim = Claim_int();
  int_claimed = claim >= 0;
  if constexpr (kWatchLevel) {
    if (claim < 0) fprintf(stderr, "cat9555: cannot claim GPIO 4: %s\n", lguErrorText(claim));
    return;
  }
  lgGpioSetSamplesFunc(Read_pin_state, nullptr);
  if (claim < 0) {
    fprintf(stderr, "cat9555: cannot claim the alert on GPIO 4: %s\n", lguErrorText(claim));
    return;
  }
  Wait_for_alerts();
}

void Retry_opens() {
  if (!chip_open) {
    const int chip = Lgpio_open_again();
    chip_open = chip >= 0;
    if (chip_open) fprintf(stderr, "cat9555: gpiochip%d opened\n", chip);
  }
  if (I2C_handle < 0) Open_bus();
  if (chip_open && !int_claimed) Claim_int_again();
}

bool Int_claimed() { return int_claimed; }
