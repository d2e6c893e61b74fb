// lgpio's transmit calls past lgTxPwm. lgpio turns a servo setting and a
// PWM setting into one pulse train of on and off microseconds; here a
// pulse train goes to the board's PWM as the frequency and duty cycle
// that give those microseconds back, so that pulses, servo and PWM share
// one queue and one set of rules, and lgTxBusy and lgTxRoom read that
// queue. Waves are not modelled: no wave ever runs, so lgTxWave refuses
// and lgTxBusy and lgTxRoom answer for waves as lgpio does on a line with
// none.
#include <lgpio.h>

#include <cmath>
#include <memory>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::check_line;
using sim::api::pointer;
using sim::api::traced;

// lgpio's depth of a line's transmit queue.
constexpr int kTxQueue = sim::Pwm::kQueue;

int pulses(sim::Board& board, int handle, int gpio, int on, int off, int offset, int cycles) {
  if (on == 0 && off == 0) return board.tx_pulses(handle, gpio, 0, 0, offset, cycles);
  if (on < 0 || off < 0) return LG_BAD_PWM_MICROS;
  // A period past the PWM's frequencies (0.1 Hz to 10 kHz) is a bad pulse
  // length to lgpio's transmit thread too.
  const double period = static_cast<double>(on) + off;
  if (!(period >= 100.0 && period <= 1e7)) return LG_BAD_PWM_MICROS;
  return board.tx_pulses(handle, gpio, on, off, offset, cycles);
}

// The room in the line's queue of that kind, or lgpio's code.
int tx_room(sim::Board& board, int handle, int gpio, int kind) {
  if (kind != LG_TX_PWM && kind != LG_TX_WAVE) return LG_BAD_TX_TYPE;
  const int room = board.tx_room(handle, gpio);
  if (room < 0 || kind == LG_TX_PWM) return room;
  return kTxQueue;  // no wave runs
}

}  // namespace

extern "C" {

int lgTxPulse(int handle, int gpio, int pulseOn, int pulseOff, int pulseOffset, int pulseCycles) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = pulses(*board, handle, gpio, pulseOn, pulseOff, pulseOffset, pulseCycles);
  traced(*board, "lgTxPulse(%d, %d, %d, %d, %d, %d) = %d", handle, gpio, pulseOn, pulseOff,
         pulseOffset, pulseCycles, result);
  return result;
}

int lgTxServo(int handle, int gpio, int pulseWidth, int servoFrequency, int servoOffset,
              int servoCycles) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = 0;
  if (pulseWidth == 0) {
    result = pulses(*board, handle, gpio, 0, 0, 0, 0);
  } else if (servoFrequency < 40 || servoFrequency > 500) {
    result = LG_BAD_SERVO_FREQ;
  } else if (pulseWidth < 500 || pulseWidth > 2500) {
    result = LG_BAD_SERVO_WIDTH;
  } else {
    const auto period = static_cast<int>(std::lround(1e6 / servoFrequency));
    result = period < pulseWidth ? LG_BAD_SERVO_WIDTH
                                 : pulses(*board, handle, gpio, pulseWidth, period - pulseWidth,
                                          servoOffset, servoCycles);
  }
  traced(*board, "lgTxServo(%d, %d, %d, %d, %d, %d) = %d", handle, gpio, pulseWidth, servoFrequency,
         servoOffset, servoCycles, result);
  return result;
}

int lgTxWave(int handle, int gpio, int count, lgPulse_p pulses) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = check_line(*board, handle, gpio);
  if (result == LG_OKAY) result = LG_BAD_TX_TYPE;
  traced(*board, "lgTxWave(%d, %d, %d, %s) = %d", handle, gpio, count, pointer(pulses), result);
  return result;
}

int lgTxBusy(int handle, int gpio, int kind) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int room = tx_room(*board, handle, gpio, kind);
  const int result = room < 0 ? room : (room < kTxQueue ? 1 : 0);
  traced(*board, "lgTxBusy(%d, %d, %d) = %d", handle, gpio, kind, result);
  return result;
}

int lgTxRoom(int handle, int gpio, int kind) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = tx_room(*board, handle, gpio, kind);
  traced(*board, "lgTxRoom(%d, %d, %d) = %d", handle, gpio, kind, result);
  return result;
}

}  // extern "C"
