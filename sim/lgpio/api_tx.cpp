// lgpio's transmit calls past lgTxPwm. lgpio turns a servo setting and a
// PWM setting into one pulse train of on and off microseconds, and so does
// the board: pulses, servo and PWM share one queue of ten on a line, with
// lgpio's rules (a waiting setting that runs for ever gives way, the next
// one starts at a cycle's start, the line low after the last finite one).
// A wave is a list of pulses (bits, mask, delay) written to the group of
// lines that holds gpio, bit i to the group's i-th line, each after the
// delay of the one before, in a queue of its own of ten waves. The board
// writes the lines at each edge, in its clock (board_tx.cpp): the nets,
// the waveform file and lgGpioRead see every edge. lgTxBusy and lgTxRoom
// read the line's queue of that kind.
#include <lgpio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/api_groups.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::check_line;
using sim::api::pointer;
using sim::api::traced;

// lgpio's depth of a line's transmit queue, of either kind.
constexpr int kTxQueue = sim::Pwm::kQueue;
static_assert(sim::Wave::kQueue == kTxQueue);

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
  return board.tx_room(handle, gpio, kind == LG_TX_WAVE);
}

// lgpio copies the caller's pulses (a count below 0 is a copy it cannot
// allocate); a delay counts in its thread's int of microseconds, and one
// below 0 is taken as 0 here, since the board's time never goes back.
int wave(sim::Board& board, int handle, int gpio, int count, const lgPulse_t* pulses) {
  const int checked = sim::api::check_line(board, handle, gpio);
  if (checked != LG_OKAY) return checked;
  std::vector<sim::WavePulse> copy;
  int refusal = 0;
  if (count < 0) {
    refusal = LG_NO_MEMORY;
  } else if (count > 0 && pulses == nullptr) {
    refusal = LG_BAD_POINTER;  // lgpio reads through it
  } else {
    try {
      copy.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      refusal = LG_NO_MEMORY;
    }
  }
  if (refusal == 0) {
    for (int i = 0; i < count; ++i) {
      const int64_t micros = std::min<int64_t>(std::max<int64_t>(pulses[i].delay, 0), INT_MAX);
      copy.push_back({pulses[i].bits, pulses[i].mask, micros * sim::kMicrosecond});
    }
  }
  return board.tx_wave(handle, gpio, sim::api::group_of(board, handle, gpio), std::move(copy),
                       refusal);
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
  const int result = wave(*board, handle, gpio, count, pulses);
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
