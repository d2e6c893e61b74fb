// Seeded random scenarios, short runs of stimulus and faults, each checked
// by the checker; a failing scenario is printed with its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/run_checked.h"
#include "tests/support/scenario_text.h"

namespace {

// Integer division: a divisor of 3 would give 666 runs, seeds 0 to 665.
constexpr int kRuns = 2000 / reliability::kScaleDivisor;
constexpr double kSeconds = 2.0;

using support::at;

std::string byte(std::mt19937& random) { return std::to_string(random() & 0xff); }

// A scenario of kSeconds of virtual time from the seed: inputs on port 1,
// bus faults, the interrupt line's faults and chatter.
std::string random_scenario(unsigned seed) {
  // Each draw below takes the next numbers of this one generator, so adding, dropping or
  // reordering a draw turns a seed into another scenario, and a seed noted from an earlier failure
  // no longer reproduces it.
  std::mt19937 random(seed);
  auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  std::string text = "clock virtual\nseed " + std::to_string(seed) + "\n";
  if (random() % 10 == 0) text += "miss-wakeup\n";
  if (random() % 2 == 0) text += "at 0 wiring off\n";
  const int events = 2 + static_cast<int>(random() % 12);
  for (int i = 0; i < events; ++i) {
    // The 0.1 s kept free lets the 4 ms of a bounce end before the scenario does; the second half
    // of a pair, up to 0.5 s later, can still fall past the end. Times are drawn independently, so
    // the lines are not in time order.
    const double t = uniform(0, kSeconds - 0.1);
    const std::string pin = "p1." + std::to_string(random() % 8);
    // Three of the twelve values set the whole port, so that stimulus comes about three times as
    // often as each other kind.
    switch (random() % 12) {
      case 0:
      case 1:
      case 2:
        text += at(t, "p1 " + byte(random));
        break;
      case 3:
        text += at(t, pin + " " + std::to_string(random() % 2));
        break;
      case 4:
        text += at(t, pin + " release");
        break;
      case 5: {  // a bouncing switch
        const int level = static_cast<int>(random() % 2);
        for (int edge = 0; edge < 5; ++edge) {
          // Level 1 gives 1, 0, 1, 0, 1: the odd number of edges ends the bounce at the level it
          // began with.
          text += at(t + edge * 0.001, pin + " " + std::to_string((level + edge) % 2));
        }
        break;
      }
      case 6: {  // the expander away, keeping its registers or losing them
        const char* what = random() % 2 == 0 ? "device" : "power";
        text += at(t, std::string(what) + " off") +
                at(t + uniform(0.001, 0.5), std::string(what) + " on");
        break;
      }
      case 7: {
        const char* kinds[] = {"", " reads", " writes"};
        text += at(t, "fail " + std::to_string(1 + random() % 5) + kinds[random() % 3]);
        break;
      }
      case 8:
        text += at(t, "during-read 1 p1 " + byte(random));
        break;
      case 9: {
        const char* kinds[] = {"", " reads", " writes"};
        text += at(t, "fail-rate " + std::to_string(uniform(0.01, 0.6)) + kinds[random() % 3]) +
                at(t + uniform(0.01, 0.5), "fail-rate 0");
        break;
      }
      case 10:
        text += at(t, random() % 2 == 0 ? "int stuck" : "int unwired") +
                at(t + uniform(0.01, 0.5), "int normal");
        break;
      case 11: {
        const double hz = random() % 2 == 0 ? 10000 : 50e6;
        text += at(t, pin + " " + std::to_string(random() % 2));
        // The cast prints 50e6 as 50000000; std::to_string of the double would add a decimal point
        // and six zeros.
        text += at(t + 0.001, "chatter " + pin + " " + std::to_string(static_cast<long>(hz)) + " " +
                                  std::to_string(uniform(0.001, 0.2)));
        break;
      }
    }
  }
  return text + at(kSeconds, "end");
}

TEST(Random, ScenariosPassTheChecker) {
  // hardware_concurrency may return 0 when it cannot tell; the clamp then still starts one worker.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
  std::atomic<int> next{0};
  std::atomic<int> failures{0};
  std::mutex report;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&] {
      // The atomic increment hands each seed to one worker. The failure limit is read only between
      // runs, so workers already busy still finish and report: with two failures and eight workers
      // running, up to ten can be printed.
      for (int seed = next++; seed < kRuns && failures < 3; seed = next++) {
        const std::string scenario = random_scenario(static_cast<unsigned>(seed));
        const auto checked = reliability::run_checked(scenario);
        if (checked.run.exit_status == 0 && checked.violations.empty()) continue;
        ++failures;
        // Taken after the run, so the scenarios run in parallel and only the reports wait for each
        // other.
        const std::lock_guard<std::mutex> lock(report);
        ADD_FAILURE() << "seed " << seed << ", " << checked.run.ending() << "\n--- scenario\n"
                      << scenario << "--- violations\n"
                      << reliability::join(checked.violations) << "--- standard error\n"
                      << checked.run.err.substr(0, 2000);
      }
    });
  }
  // The workers hold references to next, failures and report, so they must have ended before the
  // test returns.
  for (auto& worker : workers) worker.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d random scenarios of %g s in %.1f s of wall time on %u threads\n", kRuns, kSeconds,
              wall, threads);
  EXPECT_EQ(failures, 0);
}

// The generator is deterministic, and its scenarios differ.
TEST(Random, GeneratorIsSeeded) {
  EXPECT_EQ(random_scenario(5), random_scenario(5));
  EXPECT_NE(random_scenario(5), random_scenario(6));
}

}  // namespace
