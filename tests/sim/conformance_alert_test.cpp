// lgpio's answers for alerts: their edges, their records, the samples function, and the last alert to go, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <cstdint>
#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

TEST(AlertConformance, EachCallAnswersAsLgpio) {
  check(std::vector<Row>{
      // ---- alert edges and notification handles ----
      {"alert edges 0: the claim is taken, no record comes", [] { arm(LG_SET_ACTIVE_LOW, 0); },
       [] {
         // Sleeping to 0.2 s goes well past INT's fall at 0.1 s, so a count of 0 means the edge
         // was filtered out, not that it is still to come.
         lguSleep(0.2);
         return capture->record_count();
       },
       0, kIntFalls},
      {"alert edge 2: a falling edge only; INT's fall is a logical rise",
       [] { arm(LG_SET_ACTIVE_LOW, 2); },
       [] {
         lguSleep(0.2);
         return capture->record_count();
       },
       0, kIntFalls},
      {"alert edges 3: both", [] { arm(0, 3); },
       [] {
         // Nothing in the row reads port 1, so INT stays low after its fall: with both edges asked
         // for there is still just one record.
         lguSleep(0.2);
         return capture->record_count();
       },
       1, kIntFalls},
      {"alert: a record carries the notification handle given, unchecked",
       [] {
         lgGpioSetSamplesFunc(&Capture::callback, capture);
         lgGpioClaimAlert(kChip, 0, 3, kIntLine, 77);
       },
       [] {
         lguSleep(0.2);
         // at() throws when no record came, so the row fails instead of reading past an empty
         // vector.
         return capture->records.at(0).nfyHandle;
       },
       77, kIntFalls},
      {"alert: a record carries the chip number its handle was opened with",
       [] {
         lgGpioSetSamplesFunc(&Capture::callback, capture);
         lgGpioClaimAlert(kOther, 0, 3, kIntLine, -1);
       },
       [] {
         lguSleep(0.2);
         // The claim went through handle 3, which was opened on gpiochip4: the report holds 4,
         // neither the handle nor the 0 of the chip's own name.
         return capture->records.at(0).report.chip;
       },
       4, kIntFalls},
      {"samples function: the function and its data change together",
       [] { lgGpioSetSamplesFunc(&Capture::callback, nullptr); },
       [] {
         // The set-up left a null userdata, which the callback would dereference. It is replaced
         // here before arm() claims the first alert.
         lgGpioSetSamplesFunc(&Capture::callback, capture);
         arm(0, 3);
         // The samples function is called every 0.5 ms, with or without records, so 10 ms gives 20
         // calls.
         lguSleep(0.01);
         return capture->call_count();
       },
       20},

      // ---- the last alert to go ----
      {"free of the last alert: the pass under way, then a call emptying the buffer",
       [] {
         arm(0, 3);
         // Passes fall on multiples of 0.5 ms. Stopping at 0.1004 s puts the free after the edge
         // at 0.1003 s and before the pass at 0.1005 s.
         lguSleep(0.1004);
       },
       [] { return calls_made_by([] { lgGpioFree(kChip, kIntLine); }); }, 2, "at 0.1003 p1.3 0\n"},
      {"the free waits for the pass: virtual time moves to it",
       [] {
         arm(0, 3);
         lguSleep(0.0002);
       },
       [] {
         const uint64_t start = lguTimestamp();
         lgGpioFree(kChip, kIntLine);
         // The free starts at 0.2 ms and returns at the next pass, at 0.5 ms, hence 300 us.
         return static_cast<int>((lguTimestamp() - start) / 1000);  // us
       },
       300},
      {"free of one alert of two: the pass under way only",
       [] {
         arm(0, 3);
         // The alert on INT's line outlives the free of this one, so the emptying call, which
         // belongs to the last alert, does not come.
         lgGpioClaimAlert(kChip, 0, 3, kLine, -1);
       },
       [] { return calls_made_by([] { lgGpioFree(kChip, kLine); }); }, 1},
      {"close of a chip with the last alert: the pass, then the emptying call", [] { arm(0, 3); },
       [] { return calls_made_by([] { lgGpiochipClose(kChip); }); }, 2},
      {"close wakes a thread with nothing armed: one emptying call",
       [] {
         arm(0, 3);
         // This free already uses up the pass and its emptying call, both before calls_made_by()
         // starts to count.
         lgGpioFree(kChip, kIntLine);
       },
       [] { return calls_made_by([] { lgGpiochipClose(kChip); }); }, 1},
  });
}

// The rules with more than one field to answer, one expectation a field.
TEST(AlertConformance, EachFieldAnswersAsLgpio) {
  check(std::vector<FieldsRow>{
      {"alert edge 1: the (logical) rising edge", [] { arm(LG_SET_ACTIVE_LOW, 1); },
       [] {
         lguSleep(0.2);
         ASSERT_EQ(capture->record_count(), 1);
         // The pin goes from 1 to 0, but levels are reported logically, so active low turns the
         // fall into level 1.
         EXPECT_EQ(capture->records[0].report.level, 1);
       },
       kIntFalls},
      {"alert edge 2 without active low: INT's fall", [] { arm(0, 2); },
       [] {
         lguSleep(0.2);
         ASSERT_EQ(capture->record_count(), 1);
         EXPECT_EQ(capture->records[0].report.level, 0);
       },
       kIntFalls},
      {"alert edge 4: active low without edges, no record", [] { arm(0, 4); },
       [] {
         lguSleep(0.2);
         EXPECT_EQ(capture->record_count(), 0);
         // Edge value 4 is the same bit as LG_SET_ACTIVE_LOW, so it changes how the line reads
         // while asking for no edge.
         EXPECT_EQ(lgGpioRead(kChip, kIntLine), 1);  // INT low, read active low
       },
       kIntFalls},
      {"that call hands over every record, whatever its age",
       [] {
         arm(0, 3);
         lguSleep(0.1004);
       },
       [] {
         lgGpioFree(kChip, kIntLine);
         EXPECT_EQ(capture->record_count(), 1);
         // The free makes two calls, and this keeps the count of the second: the one record came
         // with the emptying call, not with the pass before it.
         EXPECT_EQ(capture->last_count, 1);
       },
       "at 0.1003 p1.3 0\n"},
  });
}

}  // namespace
}  // namespace conformance
