// The built program in real time while a pin of port 1 chatters, from 1 s
// to 4 s of a 5.5 s run: how often it sleeps its tick before, during and
// after the chatter, and how large its trace and waveform file grow. The
// test holds it to a wide margin; `make bench` prints the fine figures.
#pragma once

#include <string>

#include "tests/support/child.h"

namespace support {

struct ChatterRun {
  Outcome outcome;
  std::string err;
  // Mean time between two lguSleep calls, in seconds; -1 when too few.
  double before = -1, during = -1, after = -1;
  long long trace_bytes = -1, vcd_bytes = -1;
  int chatter_ends = 0;  // "chatter end" lines in the trace

  // lguSleep calls a second during the chatter, against the quiet mean of
  // before and after; -1 when a period is missing.
  double rate_ratio() const;
};

ChatterRun run_with_chatter(const std::string& program, const std::string& hz);

}  // namespace support
