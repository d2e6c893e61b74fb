// What every run of cat9555-check must leave, read from the board's trace:
// each open and claim closed and freed, INT released, nothing written to a
// part before it answered a read that writes nothing, every register read
// before its first write, and the restore's writes in their order.
#pragma once

#include <string>

#include "tests/support/program.h"

namespace check_test {

// Adds a failure to the current test for each rule the run broke.
void expect_clean_trace(const support::Run& run);

// The run's byte-data writes, as "R=VV" in order ("4=a5 4=5a 6=ff ...").
std::string writes_of(const support::Run& run);

}  // namespace check_test
