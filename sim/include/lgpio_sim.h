// Back doors into the simulated board for tests that link it in-process.
// Not part of lgpio: a program built for the Pi never includes this.
#pragma once

#include <cstdint>
#include <string>

namespace lgpio_sim {

// What a fresh board is made of.
struct BoardOptions {
  std::string scenario;    // in the scenario file's language; empty: the defaults
  bool trace = true;       // the trace kept in memory, for trace()
  bool waveforms = false;  // a waveform dump (VCD) kept in memory, for waveforms()
};

// Throws the board away (stopping its threads) and builds a fresh one.
// Calls made from then on reach the fresh board; calls still running on
// the old one, on any thread, finish on it before it is destroyed. Not to
// be called from a samples function, whose thread the old board's
// destruction joins. A scenario that does not parse throws
// std::invalid_argument.
void reset(const BoardOptions& options = {});

// The trace lines written since the last reset.
std::string trace();

// The waveform dump so far (empty when reset without waveforms).
std::string waveforms();

// The buffer pointer that the last lgSpiWrite was given, or nullptr.
const char* last_spi_buffer();

// Pin (0..7) of port (0 or 1) driven from outside to level (0 or 1) at
// once, as a scenario's `pP.N L` does, or let go as `pP.N release` does.
// No statement is traced; the trace's level lines show what changed. A
// port, pin or level out of range throws std::invalid_argument.
void drive_pin(int port, int pin, int level);
void release_pin(int port, int pin);

// Register reg (0..7) as the expander holds it now, read without a
// transfer: nothing crosses the bus or is traced, and an input register
// is not latched (INT stays as it is). Another reg throws
// std::invalid_argument.
uint8_t expander_register(int reg);

// The expander's INT output: 0 while asserted, 1 when released. GPIO 4
// sees it through INT's wiring (`int stuck`, `int unwired`).
int int_level();

// The CLOCK_MONOTONIC nanoseconds of the board's time 0: alert records
// are stamped on that clock (lguTimestamp gives CLOCK_REALTIME).
uint64_t monotonic_start();

}  // namespace lgpio_sim
