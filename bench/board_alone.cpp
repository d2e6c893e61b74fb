// The simulated board's own footprint, for the bench to set the program's
// memory beside: it opens the GPIO chip and the expander as the program
// does, then only sleeps 20 ms ticks.
#include <lgpio.h>

int main() {
  lgGpiochipOpen(0);
  lgI2cOpen(1, 0x27, 0);
  for (;;) lguSleep(0.02);
}
