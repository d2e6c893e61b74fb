/* The floor for the monitor's own thread: a loop that only sleeps 20 ms. */
#include <time.h>

int main(void) {
  const struct timespec tick = {0, 20 * 1000 * 1000};
  for (;;) nanosleep(&tick, NULL);
}
