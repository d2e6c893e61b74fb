// The wait of one thread for another's answer in virtual time: a counter
// the other raises, and the core the other last ran on. While the other
// runs on another core the waiter spins briefly (on an idle machine the
// answer comes within microseconds, and waking a parked thread across
// cores of a virtual machine costs tens); while it is on the waiter's own
// core spinning would only keep it off, so the waiter yields to it. Then
// it parks on the counter (a futex), so that on a busy machine it gives
// the core to whoever is due rather than yielding it in a loop to any
// runnable task, which can cost a whole time slice each round.
#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace sim {

// How long a waiter spins while the other runs elsewhere, and how many
// times it yields to the other on its own core, before it parks.
constexpr std::chrono::microseconds kHandOverSpin{50};
constexpr int kHandOverYields = 4;

inline void relax_cpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");  // the instruction's hint to the core, not a system call
#endif
}

// Returns the counter's value once ready(value) holds. Whoever changes the
// counter notifies it (notify_all) after the store, and keeps other_cpu
// at the core it runs on.
template <typename Ready>
uint64_t await_counter(const std::atomic<uint64_t>& counter, const std::atomic<int>& other_cpu,
                       Ready&& ready) {
  const auto spin_end = std::chrono::steady_clock::now() + kHandOverSpin;
  int yielded = 0;
  for (unsigned i = 1;; ++i) {
    const uint64_t value = counter.load(std::memory_order_acquire);
    if (ready(value)) return value;
    if (other_cpu.load(std::memory_order_relaxed) == sched_getcpu()) {
      if (++yielded > kHandOverYields) break;
      std::this_thread::yield();
      continue;
    }
    if (i % 32 == 0 && std::chrono::steady_clock::now() >= spin_end) break;
    relax_cpu();
  }
  for (;;) {
    const uint64_t value = counter.load(std::memory_order_acquire);
    if (ready(value)) return value;
    counter.wait(value, std::memory_order_acquire);
  }
}

}  // namespace sim
