// The program's entry point: the arguments, the start-up and the loop.
#include <cstdio>
#include <cstring>

#include "src/cat9555.h"
#include "src/linked_to.h"

#ifndef CAT9555_VERSION
#define CAT9555_VERSION "unknown"
#endif

// Only --help and --version have a meaning, and both end the program before
// the hardware is touched: asking for help must not start driving port 0.
// Every other argument is ignored, as it always was.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    printf(
        "Usage: cat9555 [--help | --version]\n"
        "Drives a CAT9555 I/O expander at 0x27 on I2C bus 1: port 0 as outputs, inverted\n"
        "about once a second; port 1 as inputs, printed when it changes after an alert\n"
        "on GPIO 4. Runs until it is killed. The manual: man cat9555\n");
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    printf("cat9555 %s (%s)\n", CAT9555_VERSION, kLinkedTo);
    return 0;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Cat9555_Init();
  Write_reg(kConfigPort0, 0x00);
  Write_reg(kConfigPort1, 0xFF);
  Print_config(kConfigPort0, 0);
  Print_config(kConfigPort1, 1);
  Write_reg(kPolarityPort1, 0x00);
  for (;;) Run_tick();
}
