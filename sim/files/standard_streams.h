// Standard input, output and error, open before the board opens anything.
#pragma once

namespace sim {

// Opens /dev/null on each of standard input, output and error that is not
// open: else the board's next file would take its number, and the
// program's own lines would land in it. Where even that fails the process
// exits at once with status 2, having nothing to say it on.
void open_standard_streams();

}  // namespace sim
