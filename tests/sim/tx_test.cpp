// lgpio's transmit on the board's line, in virtual time: each edge of a
// pulse train, PWM or servo pulse at its time (read back with lgGpioRead
// and from the waveform file), the line low and lgTxBusy 0 once a train has
// run its cycles, and a long fast PWM that leaves the trace a few lines.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/vcd_reader.h"

namespace {

constexpr int kLine = 12;

struct Edge {
  int64_t us;
  int level;
};

struct TrainRow {
  const char* what;
  std::function<void(int chip)> start;  // at time 0, on the claimed output
  std::vector<Edge> edges;              // after the claim's 0, up to the end
  int64_t ends_us;                      // lgTxBusy is 0 from here on
  int level_after;                      // the line's level once it has ended
};

// Changes as "time:value ...", to compare and show.
std::string shown(const std::vector<VcdChange>& changes) {
  std::string text;
  for (const VcdChange& change : changes) {
    text += std::to_string(change.time) + ":" + change.value + " ";
  }
  return text;
}

void sleep_to(int64_t& now_us, int64_t target_us) {
  if (target_us > now_us) lguSleep(static_cast<double>(target_us - now_us) / 1e6);
  now_us = target_us;
}

TEST(Tx, TrainsWriteTheLineAtEachEdge) {
  const std::vector<TrainRow> rows{
      {"pulses: 1 ms on, 3 ms off, 3 cycles",
       [](int chip) { EXPECT_EQ(lgTxPulse(chip, kLine, 1000, 3000, 0, 3), 9); },
       {{0, 1}, {1000, 0}, {4000, 1}, {5000, 0}, {8000, 1}, {9000, 0}},
       12000,
       0},
      {"pulses after an offset of 500 us",
       [](int chip) { EXPECT_EQ(lgTxPulse(chip, kLine, 200, 300, 500, 2), 9); },
       {{500, 1}, {700, 0}, {1000, 1}, {1200, 0}},
       1500,
       0},
      {"PWM: 1 kHz at 25 %, 2 cycles",
       [](int chip) { EXPECT_EQ(lgTxPwm(chip, kLine, 1000, 25, 0, 2), 9); },
       {{0, 1}, {250, 0}, {1000, 1}, {1250, 0}},
       2000,
       0},
      {"PWM at 100 %: high throughout, low when it ends",
       [](int chip) { EXPECT_EQ(lgTxPwm(chip, kLine, 1000, 100, 0, 3), 9); },
       {{0, 1}, {3000, 0}},
       3000,
       0},
      {"servo: 1500 us at 50 Hz, 2 pulses, after 1 ms",
       [](int chip) { EXPECT_EQ(lgTxServo(chip, kLine, 1500, 50, 1000, 2), 9); },
       {{1000, 1}, {2500, 0}, {21000, 1}, {22500, 0}},
       41000,
       0},
      {"a queued train takes over at the end of the first one's cycles",
       [](int chip) {
         EXPECT_EQ(lgTxPulse(chip, kLine, 1000, 1000, 0, 1), 9);
         EXPECT_EQ(lgTxPulse(chip, kLine, 500, 500, 0, 2), 8);
       },
       {{0, 1}, {1000, 0}, {2000, 1}, {2500, 0}, {3000, 1}, {3500, 0}},
       4000,
       0},
      {"a train for ever gives way to the queued one at its next cycle",
       [](int chip) {
         EXPECT_EQ(lgTxPulse(chip, kLine, 300, 700, 0, 0), 9);
         EXPECT_EQ(lgTxPulse(chip, kLine, 2000, 2000, 0, 1), 8);
       },
       {{0, 1}, {300, 0}, {1000, 1}, {3000, 0}},
       5000,
       0},
      {"stopped while high: lgpio's thread forgets it, the line stays high",
       [](int chip) {
         EXPECT_EQ(lgTxPulse(chip, kLine, 1000, 1000, 0, 0), 9);
         lguSleep(0.0025);  // high from 2 ms
         EXPECT_EQ(lgTxPulse(chip, kLine, 0, 0, 0, 0), LG_OKAY);
       },
       {{0, 1}, {1000, 0}, {2000, 1}},
       2500,
       1},
  };
  for (const TrainRow& row : rows) {
    SCOPED_TRACE(row.what);
    lgpio_sim::reset(
        {.scenario = "clock virtual\nwaveform-lines 12\n", .trace = false, .waveforms = true});
    const int chip = lgGpiochipOpen(0);
    ASSERT_EQ(chip, 0);
    ASSERT_EQ(lgGpioClaimOutput(chip, 0, kLine, 0), LG_OKAY);
    const uint64_t start = lguTimestamp();
    row.start(chip);
    int64_t now = static_cast<int64_t>(lguTimestamp() - start) / 1000;
    // The line about each edge, as the program reads it, while it runs.
    for (const Edge& edge : row.edges) {
      if (edge.us < now) continue;  // passed in the start itself
      if (edge.us > 0) {
        sleep_to(now, edge.us - 10);
        EXPECT_EQ(lgGpioRead(chip, kLine), 1 - edge.level) << "just before " << edge.us << " us";
        EXPECT_EQ(lgTxBusy(chip, kLine, LG_TX_PWM), 1) << "just before " << edge.us << " us";
      }
      sleep_to(now, edge.us + 10);
      EXPECT_EQ(lgGpioRead(chip, kLine), edge.level) << "just after " << edge.us << " us";
    }
    sleep_to(now, row.ends_us + 10);
    EXPECT_EQ(lgTxBusy(chip, kLine, LG_TX_PWM), 0);
    EXPECT_EQ(lgTxRoom(chip, kLine, LG_TX_PWM), 10);
    EXPECT_EQ(lgGpioRead(chip, kLine), row.level_after);
    lguSleep(0.1);
    EXPECT_EQ(lgGpioRead(chip, kLine), row.level_after);

    // The waveform file: the claim's 0 at 0, then every edge at its time.
    const VcdFile vcd = read_vcd(lgpio_sim::waveforms());
    EXPECT_TRUE(vcd.faults.empty());
    std::vector<VcdChange> expected{{0, "0"}};
    for (const Edge& edge : row.edges) {
      if (edge.us == 0) {
        expected.back().value = std::to_string(edge.level);
      } else {
        expected.push_back({edge.us, std::to_string(edge.level)});
      }
    }
    const auto found = vcd.changes.find("GPIO12");
    ASSERT_NE(found, vcd.changes.end());
    EXPECT_EQ(shown(found->second), shown(expected));
  }
}

// The trace's lines of a run, without the calls' own.
std::vector<std::string> trace_lines() {
  std::vector<std::string> lines;
  std::istringstream in(lgpio_sim::trace());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// 10 kHz on GPIO 4 (the Pi's push-pull output wins over INT) for an hour:
// the trace holds back GPIO 4's level while the train runs, and shows it
// once it stops; the hour takes a few steps, not 72 million.
TEST(Tx, AnHourOfFastPwmLeavesTheTraceAFewLines) {
  lgpio_sim::reset({.scenario = "clock virtual\n", .trace = true, .waveforms = false});
  const int chip = lgGpiochipOpen(0);
  ASSERT_EQ(lgGpioClaimOutput(chip, 0, 4, 0), LG_OKAY);
  ASSERT_EQ(lgTxPwm(chip, 4, 10000, 50, 0, 0), 9);
  lguSleep(3600.00002);  // 20 us into a cycle: high
  EXPECT_EQ(lgGpioRead(chip, 4), 1);
  EXPECT_EQ(lgTxPwm(chip, 4, 0, 0, 0, 0), LG_OKAY);
  lguSleep(1);
  EXPECT_EQ(lgGpioRead(chip, 4), 1);
  const std::vector<std::string> expected{
      "0.000000 lgGpiochipOpen(0) = 0",
      "0.000000 GPIO4 0",
      "0.000000 lgGpioClaimOutput(0, 0, 4, 0) = 0",
      "0.000000 lgTxPwm(0, 4, 10000, 50, 0, 0) = 9",
      "0.000000 lguSleep(3600)",
      "3600.000020 lgGpioRead(0, 4) = 1",
      "3600.000020 GPIO4 1",
      "3600.000020 lgTxPwm(0, 4, 0, 0, 0, 0) = 0",
      "3600.000020 lguSleep(1)",
      "3601.000020 lgGpioRead(0, 4) = 1",
  };
  EXPECT_EQ(trace_lines(), expected);
}

// A second of it with the waveform file on: every edge there, at its time,
// and still none in the trace.
TEST(Tx, TheWaveformFileShowsEveryEdgeOfAFastPwm) {
  lgpio_sim::reset({.scenario = "clock virtual\n", .trace = true, .waveforms = true});
  const int chip = lgGpiochipOpen(0);
  ASSERT_EQ(lgGpioClaimOutput(chip, 0, 4, 0), LG_OKAY);
  ASSERT_EQ(lgTxPwm(chip, 4, 10000, 30, 0, 10000), 9);
  lguSleep(1.5);
  EXPECT_EQ(lgTxBusy(chip, 4, LG_TX_PWM), 0);
  const VcdFile vcd = read_vcd(lgpio_sim::waveforms());
  const std::vector<VcdChange>& gpio4 = vcd.changes.at("GPIO4");
  // The claim's 0 and the first high at one time stamp, then each edge.
  ASSERT_EQ(gpio4.size(), 20000U);
  for (size_t i = 0; i < gpio4.size(); ++i) {
    const int64_t cycle = static_cast<int64_t>(i / 2) * 100;
    const VcdChange wanted = i % 2 == 1 ? VcdChange{cycle + 30, "0"} : VcdChange{cycle, "1"};
    ASSERT_EQ(gpio4[i], wanted) << "change " << i;
  }
  size_t gpio4_lines = 0;
  for (const std::string& line : trace_lines()) gpio4_lines += line.find(" GPIO4 ") != std::string::npos;
  EXPECT_EQ(gpio4_lines, 1U);  // the claim's
}

// A wave on a group of three, given through its second line (lgpio takes
// the bits in the group's order from any member), and a second wave queued
// behind it: each pulse at its time, the mask's lines alone, the queue's
// room, and the end after the last pulse's delay.
TEST(Tx, AWaveWritesItsGroupPulseByPulse) {
  lgpio_sim::reset({.scenario = "clock virtual\nwaveform-lines 12 13 14\n",
                    .trace = false,
                    .waveforms = true});
  const int chip = lgGpiochipOpen(0);
  const int lines[] = {12, 13, 14};
  const int zeros[] = {0, 0, 0};
  ASSERT_EQ(lgGroupClaimOutput(chip, 0, 3, lines, zeros), LG_OKAY);
  lgPulse_t first[] = {{0b001, 0b111, 1000}, {0b110, 0b011, 500}, {0b000, 0b111, 0}};
  lgPulse_t second[] = {{0b100, 0b100, 200}};
  EXPECT_EQ(lgTxWave(chip, 13, 3, first), 9);
  EXPECT_EQ(lgTxWave(chip, 13, 1, second), 8);
  EXPECT_EQ(lgTxRoom(chip, 13, LG_TX_WAVE), 8);
  EXPECT_EQ(lgTxBusy(chip, 13, LG_TX_WAVE), 1);
  EXPECT_EQ(lgTxBusy(chip, 13, LG_TX_PWM), 0);  // a queue of each kind
  EXPECT_EQ(lgTxBusy(chip, 12, LG_TX_WAVE), 0);  // asked by the line given
  lguSleep(0.0012);
  uint64_t bits = 0;
  EXPECT_EQ(lgGroupRead(chip, 12, &bits), 3);
  EXPECT_EQ(bits, 0b010U);
  lguSleep(0.0004);  // 1.6 ms: the second wave's pulse
  EXPECT_EQ(lgGroupRead(chip, 12, &bits), 3);
  EXPECT_EQ(bits, 0b100U);
  EXPECT_EQ(lgTxBusy(chip, 13, LG_TX_WAVE), 1);
  lguSleep(0.0002);  // 1.8 ms: its delay is over
  EXPECT_EQ(lgTxBusy(chip, 13, LG_TX_WAVE), 0);
  EXPECT_EQ(lgTxRoom(chip, 13, LG_TX_WAVE), 10);
  const VcdFile vcd = read_vcd(lgpio_sim::waveforms());
  EXPECT_EQ(shown(vcd.changes.at("GPIO12")), "0:1 1000:0 ");
  EXPECT_EQ(shown(vcd.changes.at("GPIO13")), "0:0 1000:1 1500:0 ");
  EXPECT_EQ(shown(vcd.changes.at("GPIO14")), "0:0 1500:1 ");
}

// In real time the stimulus thread makes the edges when the wall clock
// reaches them; a call on the line makes those it has not come to yet
// first, so what the program reads does not hang on that thread. Writes it
// makes late share a time stamp, where the dump keeps the last: the
// halves are long enough (20 ms) that a loaded machine loses none.
TEST(Tx, InRealTimeATrainRunsItsCyclesAndEnds) {
  lgpio_sim::reset({.scenario = "waveform-lines 12\n", .trace = false, .waveforms = true});
  const int chip = lgGpiochipOpen(0);
  ASSERT_EQ(lgGpioClaimOutput(chip, 0, kLine, 0), LG_OKAY);
  ASSERT_EQ(lgTxPulse(chip, kLine, 20000, 20000, 0, 3), 9);
  lguSleep(0.3);
  EXPECT_EQ(lgTxBusy(chip, kLine, LG_TX_PWM), 0);
  EXPECT_EQ(lgGpioRead(chip, kLine), 0);
  const VcdFile vcd = read_vcd(lgpio_sim::waveforms());
  EXPECT_TRUE(vcd.times_increase);
  std::string levels;
  for (const VcdChange& change : vcd.changes.at("GPIO12")) levels += change.value;
  // The claim's 0, unless the first high came in its microsecond.
  EXPECT_TRUE(levels == "0101010" || levels == "101010") << levels;
}

}  // namespace
