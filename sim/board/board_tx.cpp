// The board's transmit: lgpio's PWM and pulse trains, their queues, and
// their writes of the lines as steps of the board's stimulus. Each write
// is made at its time in the board's clock, like a scenario's step: the
// line's output level moves, the nets settle, and the trace, the waveform
// file and the machine events see it. Whole cycles that nothing watches
// one by one (no waveform file shows the line, and no other step comes
// between) are skipped at once, as a chatter's toggles are, leaving the
// line as its last cycle does: a train of 10 kHz costs a few steps between
// two other events, not 20,000 a second.
#include <algorithm>

#include "sim/board/board.h"

namespace sim {

namespace {

// The cycles of a run that nobody watches made one by one: the last.
constexpr int kKeptCycles = 1;

}  // namespace

int Board::tx_room(int handle, int gpio, bool wave) {
  std::lock_guard<std::mutex> lock(mutex_);
  const HandleEntry* entry = chip_handle(handle);
  if (entry == nullptr) return LG_BAD_HANDLE;
  GpioChip& chip = chip_of(*entry);
  if (gpio < 0 || gpio >= chip.lines()) return LG_BAD_GPIO_NUMBER;
  play_tx_due();
  return chip.tx_room(gpio, wave);
}

Board::TxWrite Board::next_tx_write() const {
  TxWrite next{kNever, -1, {}};
  for (size_t i = 0; i < chips_.size(); ++i) {
    const GpioChip::TxWrite write = chips_[i].next_tx_write();
    if (write.at < next.at) next = {write.at, static_cast<int>(i), write};
  }
  return next;
}

void Board::play_tx_due() {
  const Nanos now = clock_.now();
  bool wrote = false;
  for (TxWrite next = next_tx_write(); next.at <= now; next = next_tx_write()) {
    chips_[next.chip].tx_write_next(next.write, now, clock_.monotonic_ns(now));
    wrote = true;
  }
  if (wrote) settle();
}

bool Board::tx_watched(int chip, int gpio) const {
  if (!vcd_.recording() || chip != header_) return false;
  return gpio == kIntGpio || (gpio < 64 && (vcd_.lines() >> gpio & 1U) != 0);
}

Nanos Board::ready_step(Nanos t) {
  const Nanos step = player_.ready_step(t);
  // The writes before the player's step, or by t when it has none due.
  const Nanos until = std::min(step, t + 1);
  for (size_t i = 0; i < chips_.size(); ++i) {
    const int chip = static_cast<int>(i);
    chips_[i].tx_skip_cycles(until, kKeptCycles,
                             [this, chip](int gpio) { return tx_watched(chip, gpio); });
  }
  const TxWrite write = next_tx_write();
  if (write.at < until) {
    readied_tx_ = write;
    return write.at;
  }
  readied_tx_ = {kNever, -1, {}};
  return step;
}

void Board::take_step() {
  if (readied_tx_.chip < 0) {
    apply(player_.take_step());
    return;
  }
  const Nanos now = clock_.now();
  chips_[readied_tx_.chip].tx_write_next(readied_tx_.write, now, clock_.monotonic_ns(now));
  readied_tx_ = {kNever, -1, {}};
  settle();
}

Nanos Board::next_due() const { return std::min(player_.next_due(), next_tx_write().at); }

}  // namespace sim
