// 24 simulated hours (fewer under the sanitizers and emulation: see
// CMakeLists.txt) of random stimulus and faults, the trace streamed
// through a FIFO into the checker, and the resident memory after a warm-up
// that has run every kind of stimulus and fault once compared with that of
// the last minute.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/checker.h"
#include "tests/reliability/run_checked.h"
#include "tests/support/scenario_text.h"
#include "tests/support/trace_line.h"

namespace {

constexpr double kRunSeconds = CAT9555_SOAK_HOURS * 3600.0;
constexpr long kPageKib = 4;
constexpr double kWarmUp = 600;  // seconds of every stimulus and fault once

using support::at;

// Stimulus about every 30 s, a fault about every 15 minutes.
std::string day_scenario(unsigned seed) {
  std::mt19937 random(seed);
  auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  // The warm-up: the first use of each path touches pages of its own (the
  // sanitizers' runtimes above all), which is not growth.
  std::string text = "clock virtual\nseed " + std::to_string(seed) + "\n" + at(10, "p1 0x5a") +
                     at(20, "p1.3 1") + at(30, "wiring off") + at(40, "wiring on") +
                     at(50, "device off") + at(60, "device on") + at(70, "fail-rate 0.1") +
                     at(80, "fail-rate 0") + at(90, "fail 3") + at(100, "int stuck") +
                     at(110, "int normal") + at(120, "chatter p1.2 10000 1") +
                     at(140, "power off") + at(145, "power on");
  for (int edge = 0; edge < 5; ++edge) {
    text += at(130 + edge * 0.001, "p1.4 " + std::to_string((edge + 1) % 2));
  }
  // The first reading warms the reading itself: the code it runs after it
  // has read VmRSS (the sanitizers' interceptors above all) is resident
  // from then on.
  text += at(kWarmUp - 10, "rss") + at(kWarmUp, "rss");
  double next_fault = kWarmUp + uniform(120, 1800);
  // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter): random steps, no count
  for (double t = kWarmUp + uniform(1, 60); t < kRunSeconds - 120; t += uniform(1, 60)) {
    const std::string pin = "p1." + std::to_string(random() % 8);
    switch (random() % 4) {
      case 0:
        text += at(t, "p1 " + std::to_string(random() & 0xff));
        break;
      case 1:
        text += at(t, pin + " " + std::to_string(random() % 2));
        break;
      case 2:
        for (int edge = 0; edge < 5; ++edge) {
          text += at(t + edge * 0.001, pin + " " + std::to_string((edge + 1) % 2));
        }
        break;
      case 3:
        text += at(t, random() % 2 == 0 ? "wiring off" : "wiring on");
        break;
    }
    if (t < next_fault) continue;
    next_fault = t + uniform(120, 1800);
    const double f = t + 0.5;
    switch (random() % 5) {
      case 0: {  // keeping its registers or losing them
        const char* what = random() % 2 == 0 ? "device" : "power";
        text +=
            at(f, std::string(what) + " off") + at(f + uniform(1, 60), std::string(what) + " on");
        break;
      }
      case 1:
        text += at(f, "fail-rate 0.1") + at(f + uniform(1, 10), "fail-rate 0");
        break;
      case 2:
        text += at(f, "fail " + std::to_string(1 + random() % 5));
        break;
      case 3:
        text += at(f, "int stuck") + at(f + uniform(1, 10), "int normal");
        break;
      case 4:
        text += at(f, "chatter " + pin + " 10000 " + std::to_string(uniform(0.1, 2)));
        break;
    }
  }
  return text + at(kRunSeconds - 60, "rss") + at(kRunSeconds, "end");
}

TEST(Soak, DayOfStimulusAndFaults) {
  const unsigned seed = 2026;
  const support::TempDir dir("cat9555-soak");
  const std::string fifo = dir.file("trace");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  reliability::Checker checker;
  std::vector<long> rss;
  double last_time = 0;
  std::atomic<bool> opened{false};
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    opened = true;
    if (fd < 0) return;
    std::string pending;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<size_t>(n));
      size_t from = 0;
      for (size_t newline; (newline = pending.find('\n', from)) != std::string::npos;
           from = newline + 1) {
        const std::string_view line(pending.data() + from, newline - from);
        const auto parsed = support::parse_trace_line(line);
        if (!parsed) continue;
        checker.trace_event(*parsed);
        if (const auto* memory = parsed->as<support::trace::Rss>())
          rss.push_back(static_cast<long>(memory->kib));
        last_time = parsed->time;
      }
      pending.erase(0, from);
    }
    close(fd);
  });

  support::Options options;
  options.scenario = day_scenario(seed);
  options.trace_path = fifo;
  // The day's trace goes through the checker, never to a disk: no limit.
  options.env = {{"LGPIO_SIM_FILE_LIMIT", std::to_string(1LL << 50)}};
  options.timeout_s = 1500;  // below CTest's limit, so that a slow run names its own
  const auto start = std::chrono::steady_clock::now();
  const support::Run run = support::run(options);
  if (!opened) {
    // The program ended before its board opened the trace: let the reader go.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
  }
  reader.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  checker.out_text(run.out);
  checker.err_text(run.err);
  const auto violations = checker.finish();
  std::printf("soak: %.0f simulated s, %lld trace lines, %.1f s of wall time, rss %s KiB\n",
              last_time, static_cast<long long>(checker.trace_lines()), wall,
              rss.size() == 3 ? (std::to_string(rss[1]) + " then " + std::to_string(rss[2])).c_str()
                              : "not traced");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err.substr(0, 2000);
  EXPECT_GE(last_time, kRunSeconds);
  EXPECT_TRUE(violations.empty()) << reliability::join(violations) << "seed " << seed;
  ASSERT_EQ(rss.size(), 3U);
  EXPECT_LE(rss[2], rss[1] + 4 * kPageKib) << "resident memory grew after the warm-up";
}

}  // namespace
