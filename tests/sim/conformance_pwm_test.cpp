// lgpio's answers for lgpio's software PWM: its checks and its queue of settings, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

// Checks lgpio's transmit queues by what its calls return: first the PWM settings, then waves,
// then rules that need several expectations. A queue has ten places and a running entry keeps one,
// so a start returns 9 and a further entry that waits leaves 8. Waiting settings with 0 cycles,
// which run for ever, break that count because a later one replaces them. Rows that depend on time
// move it with lguSleep between the start and the call that looks at the result, so the
// frequencies, cycle counts and sleeps of a row belong together.
TEST(PwmConformance, EachCallAnswersAsLgpio) {
  // The arguments after the line are the frequency in Hz, the duty in percent, the offset in
  // microseconds and the number of cycles, 0 cycles meaning without end.
  check(std::vector<Row>{
      // ---- PWM ----
      {"PWM: the frequency is checked before the handle", kNothing,
       [] { return lgTxPwm(999, 12, 20000, 50, 0, 0); }, LG_BAD_PWM_FREQ},
      {"PWM: 0.05 Hz", kNothing, [] { return lgTxPwm(kChip, 12, 0.05F, 50, 0, 0); },
       LG_BAD_PWM_FREQ},
      {"PWM: duty 200, before the handle", kNothing,
       [] { return lgTxPwm(999, 12, 1000, 200, 0, 0); }, LG_BAD_PWM_DUTY},
      {"PWM: duty -1", kNothing, [] { return lgTxPwm(kChip, 12, 1000, -1, 0, 0); },
       LG_BAD_PWM_DUTY},
      {"PWM: a bad handle", kNothing, [] { return lgTxPwm(999, 12, 1000, 50, 0, 0); },
       LG_BAD_HANDLE},
      {"PWM: line 54 (the board's clear answer)", kNothing,
       [] { return lgTxPwm(kChip, 54, 1000, 50, 0, 0); }, LG_BAD_GPIO_NUMBER},
      {"PWM: a start gives the room left in the queue of ten", kNothing,
       [] { return lgTxPwm(kChip, 12, 1000, 50, 0, 0); }, 9},
      {"PWM: on an output", [] { lgGpioClaimOutput(kChip, 0, 12, 1); },
       [] { return lgTxPwm(kChip, 12, 1000, 25, 0, 0); }, 9},
      {"PWM: on an alert line, made an output", [] { lgGpioClaimAlert(kChip, 0, 3, 12, -1); },
       [] { return lgTxPwm(kChip, 12, 1000, 50, 0, 0); }, 9},
      {"PWM: frequency 0 with none running", kNothing,
       [] { return lgTxPwm(kChip, 12, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
      {"PWM: frequency 0 still claims the line as an output first", kNothing,
       [] {
         lgTxPwm(kChip, 12, 0, 0, 0, 0);
         return lgGpioFree(kChip, 12);
       },
       LG_OKAY},
      {"PWM: stop a running one", [] { lgTxPwm(kChip, 12, 1000, 50, 0, 0); },
       [] { return lgTxPwm(kChip, 12, 0, 0, 0, 0); }, LG_OKAY},
      {"PWM: a second setting on a running one is queued",
       [] { lgTxPwm(kChip, 12, 1000, 50, 0, 0); }, [] { return lgTxPwm(kChip, 12, 500, 50, 0, 0); },
       8},
      {"PWM: a waiting setting that runs for ever gives way to the next",
       [] {
         lgTxPwm(kChip, 12, 1000, 50, 0, 0);
         lgTxPwm(kChip, 12, 500, 50, 0, 0);
       },
       [] { return lgTxPwm(kChip, 12, 250, 50, 0, 0); }, 8},
      {"PWM: finite settings wait their turn",
       [] {
         lgTxPwm(kChip, 12, 1000, 50, 0, 0);
         lgTxPwm(kChip, 12, 500, 50, 0, 10);
       },
       [] { return lgTxPwm(kChip, 12, 250, 50, 0, 0); }, 7},
      {"PWM: a setting running for ever gives way to the queued one at its next cycle",
       [] {
         // At 1000 Hz a cycle lasts 1 ms, so after 10 ms the endless setting has given way to the
         // queued one. That one needs 10 cycles of 2 ms, 20 ms in all, and is still running: it
         // and the new setting take two places, 10 - 2 = 8.
         lgTxPwm(kChip, 12, 1000, 50, 0, 0);
         lgTxPwm(kChip, 12, 500, 50, 0, 10);
         lguSleep(0.01);
       },
       [] { return lgTxPwm(kChip, 12, 250, 50, 0, 0); }, 8},
      {"PWM: stopping a finite one that has finished",
       [] {
         // Five cycles of 1 ms are over long before the 100 ms sleep ends, so the stop finds
         // nothing running.
         lgTxPwm(kChip, 12, 1000, 50, 0, 5);
         lguSleep(0.1);
       },
       [] { return lgTxPwm(kChip, 12, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
      {"PWM: the offset delays the first cycle",
       [] {
         // The offset of 500000 us is 0.5 s. After 0.1 s the five cycles are still to come, so a
         // stop finds something to end; without the offset the answer would be that of the row
         // above.
         lgTxPwm(kChip, 12, 1000, 50, 500000, 5);
         lguSleep(0.1);
       },
       [] { return lgTxPwm(kChip, 12, 0, 0, 0, 0); }, LG_OKAY},
      {"PWM: after the last finite one a new start",
       [] {
         lgTxPwm(kChip, 12, 1000, 50, 0, 5);
         lguSleep(0.1);
       },
       [] { return lgTxPwm(kChip, 12, 1000, 50, 0, 0); }, 9},
  });
}

// A wave of one pulse: line high, 100 us.
lgPulse_t* one_pulse() {
  static lgPulse_t pulse{1, 1, 100};
  return &pulse;
}

TEST(PwmConformance, EachWaveCallAnswersAsLgpio) {
  check(std::vector<Row>{
      {"wave: a bad handle", kNothing, [] { return lgTxWave(999, kLine, 1, one_pulse()); },
       LG_BAD_HANDLE},
      {"wave: line 54 (the board's clear answer)", kNothing,
       [] { return lgTxWave(kChip, 54, 1, one_pulse()); }, LG_BAD_GPIO_NUMBER},
      {"wave: a line claimed alone is a group of one",
       [] { lgGpioClaimOutput(kChip, 0, kLine, 0); },
       [] { return lgTxWave(kChip, kLine, 1, one_pulse()); }, 9},
      {"wave: an unclaimed line is claimed as an output", kNothing,
       [] {
         // The result counts only if the line ended up as an output; -1000 cannot be taken for the
         // expected 9.
         const int result = lgTxWave(kChip, kLine, 1, one_pulse());
         lgLineInfo_t info{};
         lgGpioGetLineInfo(kChip, kLine, &info);
         return (info.lFlags & LG_GPIO_IS_OUTPUT) != 0 ? result : -1000;
       },
       9},
      {"wave: a group of inputs is not made outputs",
       [] {
         // The group is led by its first line, 20, the one the wave is then sent to.
         const int lines[] = {20, 21};
         lgGroupClaimInput(kChip, 0, 2, lines);
       },
       [] { return lgTxWave(kChip, 20, 1, one_pulse()); }, LG_GPIO_NOT_AN_OUTPUT},
      {"wave: another handle's line", [] { lgGpioClaimOutput(kOther, 0, kLine, 0); },
       [] { return lgTxWave(kChip, kLine, 1, one_pulse()); }, LG_GPIO_NOT_AN_OUTPUT},
      {"wave: a count below 0 is a copy lgpio cannot allocate", kNothing,
       [] { return lgTxWave(kChip, kLine, -1, one_pulse()); }, LG_NO_MEMORY},
      {"wave: no pulses given (the board's clear answer)", kNothing,
       [] { return lgTxWave(kChip, kLine, 2, nullptr); }, LG_BAD_POINTER},
      {"wave: a second one is queued", [] { lgTxWave(kChip, kLine, 1, one_pulse()); },
       [] { return lgTxWave(kChip, kLine, 1, one_pulse()); }, 8},
      {"wave: an eleventh is refused, the queue holding ten",
       [] {
         // Sent without a sleep between them, so the running wave and nine waiting ones fill the
         // ten places.
         for (int i = 0; i < 10; ++i) lgTxWave(kChip, kLine, 1, one_pulse());
       },
       [] { return lgTxWave(kChip, kLine, 1, one_pulse()); }, LG_TX_QUEUE_FULL},
      {"wave: busy while it runs", [] { lgTxWave(kChip, kLine, 1, one_pulse()); },
       [] { return lgTxBusy(kChip, kLine, LG_TX_WAVE); }, 1},
      {"wave: not busy after its last pulse's delay",
       [] {
         lgTxWave(kChip, kLine, 1, one_pulse());
         lguSleep(0.0002);
       },
       [] { return lgTxBusy(kChip, kLine, LG_TX_WAVE); }, 0},
      {"wave: an empty one ends at once",
       [] {
         lgTxWave(kChip, kLine, 0, one_pulse());
         lguSleep(0.001);
       },
       [] { return lgTxBusy(kChip, kLine, LG_TX_WAVE); }, 0},
      {"wave: the PWM queue is another", [] { lgTxWave(kChip, kLine, 1, one_pulse()); },
       [] { return lgTxRoom(kChip, kLine, LG_TX_PWM); }, 10},
  });
}

// The rules with more than one call to answer, one expectation a call.
TEST(PwmConformance, EachFieldAnswersAsLgpio) {
  check(std::vector<FieldsRow>{
      {"PWM: the line is open drain: a high output lets INT's pull-up decide",
       [] { lgTxPwm(kChip, kIntLine, 0, 0, 0, 0); },
       [] {
         EXPECT_EQ(lgGpioWrite(kChip, kIntLine, 1), LG_OKAY);
         EXPECT_EQ(lgGpioRead(kChip, kIntLine), 1);
       }},
      {"PWM: stop twice", [] { lgTxPwm(kChip, 12, 1000, 50, 0, 0); },
       [] {
         EXPECT_EQ(lgTxPwm(kChip, 12, 0, 0, 0, 0), LG_OKAY);
         EXPECT_EQ(lgTxPwm(kChip, 12, 0, 0, 0, 0), LG_BAD_PWM_MICROS);
       }},
      {"PWM: a train of 3 cycles ends low, and lgTxBusy says 0",
       [] { lgGpioClaimOutput(kChip, 0, 12, 1); },
       [] {
         // Three cycles of 1000 us on and 1000 us off last 6 ms; the start takes one of ten places
         // and leaves 9.
         EXPECT_EQ(lgTxPulse(kChip, 12, 1000, 1000, 0, 3), 9);
         // The third cycle runs from 4 to 6 ms and is low from 5 ms, so at 5.5 ms the line reads 0
         // while the train is still busy.
         lguSleep(0.0055);  // the third cycle's off part
         EXPECT_EQ(lgGpioRead(kChip, 12), 0);
         EXPECT_EQ(lgTxBusy(kChip, 12, LG_TX_PWM), 1);
         // This brings the time to 6.5 ms, past the end at 6 ms.
         lguSleep(0.001);
         EXPECT_EQ(lgTxBusy(kChip, 12, LG_TX_PWM), 0);
         EXPECT_EQ(lgGpioRead(kChip, 12), 0);
       }},
      {"PWM: the queue holds ten",
       [] {
         // 1000 cycles at 1000 Hz take 1 s, so none of the nine ends before the calls below and
         // the tenth takes the last place.
         for (int i = 0; i < 9; ++i) lgTxPwm(kChip, 12, 1000, 50, 0, 1000);
       },
       [] {
         EXPECT_EQ(lgTxPwm(kChip, 12, 1000, 50, 0, 1000), 0);
         EXPECT_EQ(lgTxPwm(kChip, 12, 1000, 50, 0, 1000), LG_TX_QUEUE_FULL);
       }},
  });
}

}  // namespace
}  // namespace conformance
