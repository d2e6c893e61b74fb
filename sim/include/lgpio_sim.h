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

}  // namespace lgpio_sim
