// lguErrorText: lgpio's text for each error code that the board returns,
// and for five that lgpio's own versions of these calls can return and the
// board never does: LG_NOT_PERMITTED (a line lgpio bans), LG_I2C_OPEN_FAILED
// (the bus's device node does not open), LG_BAD_READ and LG_BAD_WRITE (a
// line's ioctl fails), LG_NOT_A_GPIOCHIP (a node that is no GPIO chip). A
// program's message for one then reads as on the Pi
// (tests/sim/conformance_utility_test.cpp checks the texts of the failures
// the program and the check print).
#include <lgpio.h>

#include "sim/lgpio/instance.h"
#include "sim/records/trace_events.h"

namespace {

struct ErrorText {
  int code;
  const char* text;
};

constexpr ErrorText kTexts[] = {
    {LG_OKAY, "No error"},
    {LG_BAD_PATHNAME, "can not open pathname"},
    {LG_NO_HANDLE, "no handle available"},
    {LG_BAD_HANDLE, "unknown handle"},
    {LG_NOT_PERMITTED, "GPIO operation not permitted"},
    {LG_BAD_TX_TYPE, "bad tx type for GPIO and group"},
    {LG_NO_MEMORY, "can not allocate temporary memory"},
    {LG_I2C_OPEN_FAILED, "can not open I2C device"},
    {LG_SERIAL_OPEN_FAILED, "can not open serial device"},
    {LG_SPI_OPEN_FAILED, "can not open SPI device"},
    {LG_BAD_I2C_BUS, "bad I2C bus"},
    {LG_BAD_I2C_ADDR, "bad I2C address"},
    {LG_BAD_I2C_FLAGS, "bad I2C open flags"},
    {LG_BAD_SERIAL_FLAGS, "bad serial open flags"},
    {LG_BAD_SERIAL_SPEED, "bad serial baud rate"},
    {LG_BAD_I2C_PARAM, "bad I2C parameter"},
    {LG_BAD_SERIAL_PARAM, "bad serial parameter"},
    {LG_I2C_WRITE_FAILED, "i2c write failed"},
    {LG_I2C_READ_FAILED, "i2c read failed"},
    {LG_BAD_SPI_COUNT, "bad SPI count"},
    {LG_SERIAL_READ_NO_DATA, "ser read no data available"},
    {LG_SPI_XFER_FAILED, "spi xfer/read/write failed"},
    {LG_BAD_POINTER, "bad (NULL) pointer"},
    {LG_TOO_MANY_SEGS, "too many I2C transaction segments"},
    {LG_BAD_I2C_SEG, "an I2C transaction segment failed"},
    {LG_BAD_SMBUS_CMD, "SMBus command not supported by driver"},
    {LG_BAD_I2C_WLEN, "bad I2C write length"},
    {LG_BAD_I2C_RLEN, "bad I2C read length"},
    {LG_BAD_I2C_CMD, "bad I2C command"},
    {LG_BAD_EVENT_REQUEST, "bad event request"},
    {LG_BAD_GPIO_NUMBER, "bad GPIO number"},
    {LG_BAD_GROUP_SIZE, "bad group size"},
    {LG_BAD_READ, "bad GPIO read"},
    {LG_BAD_WRITE, "bad GPIO write"},
    {LG_CANNOT_OPEN_CHIP, "can not open gpiochip"},
    {LG_GPIO_BUSY, "GPIO busy"},
    {LG_GPIO_NOT_ALLOCATED, "GPIO not allocated"},
    {LG_NOT_A_GPIOCHIP, "not a gpiochip"},
    {LG_NOT_ENOUGH_MEMORY, "not enough memory"},
    {LG_UNEGPECTED_ERROR, "unexpected error"},
    {LG_BAD_PWM_MICROS, "bad PWM micros"},
    {LG_NOT_GROUP_LEADER, "GPIO not the group leader"},
    {LG_BAD_GPIOCHIP, "bad gpiochip"},
    {LG_BAD_CONFIG_VALUE, "bad configuration value"},
    {LG_TX_QUEUE_FULL, "TX queue full"},
    {LG_BAD_CONFIG_ID, "bad configuration id"},
    {LG_BAD_DEBOUNCE_MICS, "bad debounce microseconds"},
    {LG_BAD_WATCHDOG_MICS, "bad watchdog microseconds"},
    {LG_BAD_SERVO_FREQ, "bad servo frequency"},
    {LG_BAD_SERVO_WIDTH, "bad servo pulsewidth"},
    {LG_BAD_PWM_FREQ, "bad PWM frequency"},
    {LG_BAD_PWM_DUTY, "bad PWM dutycycle"},
    {LG_GPIO_NOT_AN_OUTPUT, "GPIO not set as an output"},
    {LG_INVALID_GROUP_ALERT, "can not set a group to alert"},
};

const char* text_of(int error) {
  for (const ErrorText& entry : kTexts) {
    if (entry.code == error) return entry.text;
  }
  return "unknown error";
}

}  // namespace

extern "C" const char* lguErrorText(int error) {
  const char* text = text_of(error);
  const std::shared_ptr<sim::Board> board = sim::board();
  sim::trace_events::error_text(board->trace(), board->now(), error, text);
  return text;
}
