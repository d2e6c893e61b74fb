// Linked into a test binary that runs the board in its own process: the
// process gets a TMPDIR of its own, made before main and removed at its
// exit, so that the board's FIFO directory and anything else made there
// go with it, whatever way the board ended (gtest's death tests' children
// make theirs inside it).
#include <stdlib.h>

#include "tests/support/temp_dir.h"

namespace {

struct ProcessTmpdir {
  ProcessTmpdir() { setenv("TMPDIR", dir.path().c_str(), 1); }
  support::TempDir dir{"test-process"};
};

const ProcessTmpdir process_tmpdir;

}  // namespace
