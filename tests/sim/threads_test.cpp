// Calls from more than one thread: sleepers in virtual time, sleeps that
// signals interrupt, and a board thrown away while its threads call it.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "tests/sim/recorder.h"

namespace {

using Clock = std::chrono::steady_clock;

// A thread that hangs would hang the test binary: past this the test
// says so and stops the process.
constexpr auto kHang = std::chrono::seconds(60);

void wait_or_die(std::future<void>& done, const char* what) {
  if (done.wait_for(kHang) == std::future_status::ready) return;
  std::fprintf(stderr, "%s: still running after %lld s\n", what,
               static_cast<long long>(kHang.count()));
  std::abort();
}

struct Sleeper {
  uint64_t shortest = UINT64_MAX;  // ns of the shortest sleep seen
  bool went_back = false;
};

void sleep_often(Sleeper& s, int times, double seconds) {
  uint64_t before = lguTimestamp();
  for (int i = 0; i < times; ++i) {
    lguSleep(seconds);
    const uint64_t after = lguTimestamp();
    if (after < before) s.went_back = true;
    if (after - before < s.shortest) s.shortest = after - before;
    before = after;
  }
}

TEST(Threads, AnyNumberOfThreadsSleepInVirtualTime) {
  lgpio_sim::reset({.scenario = "clock virtual\n"});
  Recorder recorder;
  const int chip = lgGpiochipOpen(0);
  recorder.install();
  ASSERT_EQ(lgGpioClaimAlert(chip, 0, LG_BOTH_EDGES, 4, -1), 0);
  const uint64_t start = lguTimestamp();
  Sleeper a;
  Sleeper b;
  std::future<void> done = std::async(std::launch::async, [&] {
    std::thread other([&] { sleep_often(b, 50, 0.01); });
    sleep_often(a, 50, 0.01);
    other.join();
  });
  wait_or_die(done, "two sleepers");
  for (const Sleeper* s : {&a, &b}) {
    EXPECT_FALSE(s->went_back);
    EXPECT_GE(s->shortest, 10'000'000U);  // no sleep is cut short
  }
  // Each sleeper's 0.5 s, side by side or one after the other, and a pass
  // of the alert thread on every half millisecond of it.
  const uint64_t elapsed = lguTimestamp() - start;
  EXPECT_GE(elapsed, 500'000'000U);
  EXPECT_LE(elapsed, 1'000'000'000U);
  EXPECT_EQ(static_cast<uint64_t>(recorder.call_count()), elapsed / 500'000);
}

void on_signal(int) {}

TEST(Threads, ARealTimeSleepGoesOnAfterASignal) {
  lgpio_sim::reset({.scenario = ""});
  struct sigaction action {};
  action.sa_handler = on_signal;  // no SA_RESTART: the sleep is interrupted
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  const pthread_t sleeper = pthread_self();
  std::atomic<bool> slept{false};
  std::thread interrupter([&] {
    while (!slept.load()) {
      pthread_kill(sleeper, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto start = Clock::now();
  lguSleep(0.2);
  const auto took = Clock::now() - start;
  slept.store(true);
  interrupter.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GE(took, std::chrono::milliseconds(200));
}

// A samples function that calls lgpio on every pass, as a program's does.
struct Caller {
  int chip = -1;
  std::atomic<int> calls{0};
  std::atomic<int> odd_answers{0};

  // Many calls a pass, so that the thread is in one whenever a reset
  // comes.
  static void callback(int, lgGpioAlert_p, void* userdata) {
    auto* self = static_cast<Caller*>(userdata);
    for (int i = 0; i < 100; ++i) {
      // After a reset the handle may name nothing on the new board.
      const int level = lgGpioRead(self->chip, 4);
      if (level != 0 && level != 1 && level != LG_BAD_HANDLE) self->odd_answers.fetch_add(1);
      lguTimestamp();
    }
    self->calls.fetch_add(1);
  }
};

TEST(Threads, AResetWaitsForTheCallsOnTheBoardItReplaces) {
  Caller caller;
  std::atomic<bool> stop{false};
  std::atomic<int> odd_reads{0};
  std::future<void> done = std::async(std::launch::async, [&] {
    // Another thread's calls run on whichever board there is.
    std::thread reader([&] {
      while (!stop.load()) {
        const int level = lgGpioRead(0, 17);
        if (level != 0 && level != 1 && level != LG_BAD_HANDLE) odd_reads.fetch_add(1);
      }
    });
    for (int round = 0; round < 20; ++round) {
      lgpio_sim::reset({.scenario = "", .trace = round % 2 == 0});
      caller.chip = lgGpiochipOpen(0);
      caller.calls.store(0);
      lgGpioSetSamplesFunc(&Caller::callback, &caller);
      lgGpioClaimAlert(caller.chip, 0, LG_BOTH_EDGES, 4, -1);
      // The reset comes while the alert thread's calls go on.
      while (caller.calls.load() < 2) std::this_thread::yield();
    }
    lgpio_sim::reset();
    stop.store(true);
    reader.join();
  });
  wait_or_die(done, "resets under calls");
  EXPECT_EQ(caller.odd_answers.load(), 0);
  EXPECT_EQ(odd_reads.load(), 0);
}

}  // namespace
