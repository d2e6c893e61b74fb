// The test binary's global operator new, counted, so that a test can show
// that a path allocates nothing.
#pragma once

#include <cstdint>

// Every operator new call so far, on any thread.
uint64_t allocation_count();
