// The fault table's rows: a scenario each, with what the checker requires
// of the run and what the program must and must not print. Run by
// fault_test.cpp, and by dynamic_test.cpp on the program linked against
// the board's shared library.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/checker.h"

namespace reliability {

struct FaultCase {
  const char* name;
  std::string scenario;  // after "clock virtual"
  Properties properties;
  std::vector<int> printed;      // values that must be printed, in this order
  std::vector<int> not_printed;  // values that must never be printed
  std::string cpuinfo;           // for a fake `cat`; empty: the machine's
};

inline void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The wall-clock bound of one row's run: a hang's, not a speed limit. The
// costliest row (ten virtual seconds of a 50 MHz chatter) takes about 30 s
// under ThreadSanitizer, and several times that on a loaded machine.
constexpr double kRunLimitSeconds = 600;

// Every row of the table: the program's faults, then the board's.
std::vector<FaultCase> fault_table();

}  // namespace reliability
