// lgpio's C functions. Each hands its call to the board, which makes
// every check of it, and traces the call with its arguments and result.
#include <lgpio.h>

#include <memory>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::pointer;
using sim::api::shown_bytes;
using sim::api::traced;

}  // namespace

extern "C" {

// The shared pointer held here, as in each function below, keeps one board alive from the call to
// its trace line, even if the current instance is replaced meanwhile.
int lgGpiochipOpen(int gpioDev) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->chip_open(gpioDev);
  traced(*board, "lgGpiochipOpen(%d) = %d", gpioDev, result);
  return result;
}

int lgGpiochipClose(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->chip_close(handle);
  traced(*board, "lgGpiochipClose(%d) = %d", handle, result);
  return result;
}

int lgGpioGetChipInfo(int handle, lgChipInfo_p chipInfo) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->chip_info(handle, chipInfo);
  // The structure is read only after success. On failure the pointer may be null or its fields
  // unset, so the other line shows just whether one was given.
  if (result == LG_OKAY) {
    traced(*board, "lgGpioGetChipInfo(%d, ptr) = 0 lines %u name \"%s\" label \"%s\"", handle,
           chipInfo->lines, chipInfo->name, chipInfo->label);
  } else {
    traced(*board, "lgGpioGetChipInfo(%d, %s) = %d", handle, pointer(chipInfo), result);
  }
  return result;
}

int lgGpioGetLineInfo(int handle, int gpio, lgLineInfo_p lineInfo) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->line_info(handle, gpio, lineInfo);
  // As with the chip information, the fields are printed only once the board has filled them.
  if (result == LG_OKAY) {
    traced(*board, "lgGpioGetLineInfo(%d, %d, ptr) = 0 flags %u name \"%s\" user \"%s\"", handle,
           gpio, lineInfo->lFlags, lineInfo->name, lineInfo->user);
  } else {
    traced(*board, "lgGpioGetLineInfo(%d, %d, %s) = %d", handle, gpio, pointer(lineInfo), result);
  }
  return result;
}

// The flags come before the line number. Both are plain ints, so the compiler would not catch a
// swap.
int lgGpioClaimInput(int handle, int lFlags, int gpio) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->claim_input(handle, lFlags, gpio);
  traced(*board, "lgGpioClaimInput(%d, %d, %d) = %d", handle, lFlags, gpio, result);
  return result;
}

int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->claim_output(handle, lFlags, gpio, level);
  traced(*board, "lgGpioClaimOutput(%d, %d, %d, %d) = %d", handle, lFlags, gpio, level, result);
  return result;
}

int lgGpioClaimAlert(int handle, int lFlags, int eFlags, int gpio, int nfyHandle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->claim_alert(handle, lFlags, eFlags, gpio, nfyHandle);
  traced(*board, "lgGpioClaimAlert(%d, %d, %d, %d, %d) = %d", handle, lFlags, eFlags, gpio,
         nfyHandle, result);
  return result;
}

// The group table in api_gpio_group.cpp is not told of a line freed here. A group whose leader is
// no longer claimed stays there until group_lines next looks it up and removes it.
int lgGpioFree(int handle, int gpio) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->gpio_free(handle, gpio);
  traced(*board, "lgGpioFree(%d, %d) = %d", handle, gpio, result);
  return result;
}

// A negative result is an error code, not a level, and callers must test for it before using the
// value as a bit.
int lgGpioRead(int handle, int gpio) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->gpio_read(handle, gpio);
  traced(*board, "lgGpioRead(%d, %d) = %d", handle, gpio, result);
  return result;
}

int lgGpioWrite(int handle, int gpio, int level) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->gpio_write(handle, gpio, level);
  traced(*board, "lgGpioWrite(%d, %d, %d) = %d", handle, gpio, level, result);
  return result;
}

void lgGpioSetSamplesFunc(lgGpioAlertsFunc_t cbf, void* userdata) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // There is no result to pass on, so the trace line shows only whether each pointer was set.
  board->set_samples_func(cbf, userdata);
  // A function pointer does not convert to const void* by itself, hence the cast. The address is
  // only compared with null, never called or printed.
  traced(*board, "lgGpioSetSamplesFunc(%s, %s)", pointer(reinterpret_cast<const void*>(cbf)),
         pointer(userdata));
}

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->i2c_open(i2cDev, i2cAddr, i2cFlags);
  traced(*board, "lgI2cOpen(%d, %d, %d) = %d", i2cDev, i2cAddr, i2cFlags, result);
  return result;
}

int lgI2cClose(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->i2c_close(handle);
  traced(*board, "lgI2cClose(%d) = %d", handle, result);
  return result;
}

// No register is passed: the one read is that named by an earlier command byte, such as
// lgI2cWriteByte sends.
int lgI2cReadByte(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->i2c_receive(handle);
  traced(*board, "lgI2cReadByte(%d) = %d", handle, result);
  return result;
}

// The register goes to the board as given. The word and block calls in api_i2c.cpp test its range
// themselves, but here that is left to i2c_read.
int lgI2cReadByteData(int handle, int i2cReg) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->i2c_read(handle, i2cReg);
  traced(*board, "lgI2cReadByteData(%d, %d) = %d", handle, i2cReg, result);
  return result;
}

int lgI2cWriteByteData(int handle, int i2cReg, int byteVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->i2c_write(handle, i2cReg, byteVal);
  traced(*board, "lgI2cWriteByteData(%d, %d, %d) = %d", handle, i2cReg, byteVal, result);
  return result;
}

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // The baud rate and the flags do not reach the board. They appear in the trace line only, so
  // changing them alters nothing else here.
  const int result = board->spi_open(spiDev, spiChan);
  traced(*board, "lgSpiOpen(%d, %d, %d, %d) = %d", spiDev, spiChan, spiBaud, spiFlags, result);
  return result;
}

int lgSpiWrite(int handle, const char* txBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // The board checks the count before the handle, as lgpio does.
  const int result = board->spi_write(handle, txBuf, count);
  // The bytes are shown only for a successful write, since after a refused one the buffer may be
  // null or the count out of range. The temporary that holds the text lives until the whole traced
  // statement ends, so its pointer stays valid while the line is formatted; keeping that pointer
  // for a later statement would leave it dangling.
  traced(*board, "lgSpiWrite(%d, %s, %d) = %d%s", handle, pointer(txBuf), count, result,
         result >= 0 ? shown_bytes(txBuf, count).text : "");
  return result;
}

int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset,
            int pwmCycles) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = board->tx_pwm(handle, gpio, pwmFrequency, pwmDutyCycle, pwmOffset, pwmCycles);
  // Variadic arguments carry a float as a double, which %g expects; the casts spell that
  // conversion out.
  traced(*board, "lgTxPwm(%d, %d, %g, %g, %d, %d) = %d", handle, gpio,
         static_cast<double>(pwmFrequency), static_cast<double>(pwmDutyCycle), pwmOffset, pwmCycles,
         result);
  return result;
}

void lguSleep(double sleepSecs) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // Traced before the sleep, unlike the calls above, because traced stamps the line with the
  // board's time at that moment. Written afterwards, it would carry the time the sleep ended.
  traced(*board, "lguSleep(%g)", sleepSecs);
  board->sleep(sleepSecs);
}

uint64_t lguTimestamp(void) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const uint64_t result = board->timestamp();
  // The cast matches %llu on platforms where uint64_t is unsigned long.
  traced(*board, "lguTimestamp() = %llu", static_cast<unsigned long long>(result));
  return result;
}

}  // extern "C"
