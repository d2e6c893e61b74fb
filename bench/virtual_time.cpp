// How fast the simulated board runs in virtual time: simulated seconds per
// wall second for an idle loop of 20 ms ticks in-process, the alert armed
// and its callback called on every 0.5 ms pass, as lgpio does. (The program
// itself, both builds, is timed by monitor_bench.)
#include <lgpio.h>
#include <lgpio_sim.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

std::atomic<int> calls{0};

void count_call(int, lgGpioAlert_p, void*) { calls.fetch_add(1, std::memory_order_relaxed); }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void idle_loop(int ticks, bool read_port, bool traced) {
  lgpio_sim::reset({.scenario = "clock virtual\n", .trace = traced});
  const int chip = lgGpiochipOpen(0);
  const int i2c = lgI2cOpen(1, 0x27, 0);
  lgGpioClaimAlert(chip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, 4, -1);
  lgGpioSetSamplesFunc(count_call, nullptr);
  calls = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < ticks; ++i) {
    lguSleep(0.02);
    if (read_port) lgI2cReadByteData(i2c, 1);
  }
  const double wall = seconds_since(start);
  const double simulated = ticks * 0.02;
  std::printf("%-34s %8.0f s simulated in %6.3f s wall: %9.0f simulated s per wall s (%d calls)\n",
              read_port ? (traced ? "port read a tick, traced" : "port read a tick")
                        : (traced ? "idle loop, traced" : "idle loop"),
              simulated, wall, simulated / wall, calls.load());
}

}  // namespace

int main() {
  constexpr int kHour = 180'000;  // ticks of 20 ms
  std::printf("virtual time, one simulated hour each (target: under 2 s wall, 1,800 s per s)\n");
  for (const bool traced : {false, true}) {
    idle_loop(kHour, false, traced);
    idle_loop(kHour, true, traced);
  }
  return 0;
}
