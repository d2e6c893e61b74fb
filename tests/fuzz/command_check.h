// What holds of every command the parser accepts.
#pragma once

#include <variant>

#include "sim/scenario/scenario.h"
#include "tests/fuzz/check.h"

namespace fuzz {

// Each get_if gives null unless the command holds that type, so at most one block applies, and a
// command of another type passes unchecked. The first rule broken ends the process through
// require.
inline void check_command(const sim::Command& command) {
  if (const auto* during = std::get_if<sim::DuringRead>(&command)) {
    require(during->reg >= 0 && during->reg <= 7, "during-read of a register beyond 0..7");
    require(during->drive.port == 0 || during->drive.port == 1, "during-read of no port");
  }
  if (const auto* drive = std::get_if<sim::PinDrive>(&command)) {
    require(drive->port == 0 || drive->port == 1, "a drive of no port");
    require(drive->mask != 0, "a drive of no pin");
  }
  if (const auto* chatter = std::get_if<sim::StartChatter>(&command)) {
    // Put as what must hold, so that a NaN, for which both comparisons are false, fails too.
    require(chatter->hz >= 0.1 && chatter->hz <= 5e7, "a chatter's frequency out of range");
    require(chatter->length >= 0 && chatter->length <= 10'000'000 * sim::kSecond,
            "a chatter's length out of range");
    require(chatter->pin >= 0 && chatter->pin <= 7, "a chatter on no pin");
  }
  if (const auto* rate = std::get_if<sim::FailRate>(&command)) {
    require(rate->probability >= 0 && rate->probability <= 1, "a probability out of 0..1");
  }
  if (const auto* fail = std::get_if<sim::FailTransfers>(&command)) {
    // Zero passes: only a count below it is a fault.
    require(fail->count >= 0, "a negative count of failures");
  }
}

}  // namespace fuzz
