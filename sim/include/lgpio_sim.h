// Back doors into the simulated board for tests that link it in-process.
// Not part of lgpio: a program built for the Pi never includes this.
#pragma once

#include <string>

namespace lgpio_sim {

// Throws the board away (stopping its threads) and builds a fresh one from
// scenario text in the scenario file's language. Calls made from then on
// reach the fresh board; calls still running on the old one, on any
// thread, finish on it before it is destroyed. Not to be called from a
// samples function, whose thread the old board's destruction joins. Its trace is kept in
// memory, unless traced is false, and so is a waveform dump (VCD) when
// waveforms is true. A scenario that does not parse throws
// std::invalid_argument.
void reset(const std::string& scenario_text = "", bool traced = true, bool waveforms = false);

// The trace lines written since the last reset.
std::string trace();

// The waveform dump so far (empty when reset without waveforms).
std::string waveforms();

// The buffer pointer that the last lgSpiWrite was given, or nullptr.
const char* last_spi_buffer();

}  // namespace lgpio_sim
