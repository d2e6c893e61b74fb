// lgpio's answers for line claims: the kernel's flag rules, re-claims, and lines held through another handle or by another consumer, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <string>
#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

// The answer for a refusal depends on the function as much as on the cause. Input and output
// claims give LG_UNEGPECTED_ERROR for bad flags and LG_GPIO_BUSY for a line that is taken, while
// an alert claim gives LG_BAD_EVENT_REQUEST for both. A read whose automatic claim fails gives
// LG_GPIO_NOT_ALLOCATED, but a write in the same place gives LG_GPIO_BUSY. The set-ups drop the
// results of their claims, so a set-up that failed would show only through the answer of the call
// after it.
TEST(ClaimConformance, EachCallAnswersAsLgpio) {
  // Rows are filled by position: rule, set-up, call, answer, timeline, set-up statements. The rows
  // with a held line therefore pass an empty timeline before their statement, or it would land
  // among the timed ones. In the alert rows the edges argument shares its bits with the flags,
  // which is why edge value 8 acts as LG_SET_OPEN_DRAIN and is refused on an input. Where two
  // causes meet, as with bad flags on a held line, the expected answer fixes the order of the
  // checks, so such rows need both causes present.
  check(std::vector<Row>{
      // ---- claims: the kernel's flag rules (gpiolib-cdev) ----
      {"input: pull-up and pull-down together (kernel: one bias at most)", kNothing,
       [] { return lgGpioClaimInput(kChip, LG_SET_PULL_UP | LG_SET_PULL_DOWN, kLine); },
       LG_UNEGPECTED_ERROR},
      {"input: pull-up with bias disabled (kernel: one bias at most)", kNothing,
       [] { return lgGpioClaimInput(kChip, LG_SET_PULL_UP | LG_SET_PULL_NONE, kLine); },
       LG_UNEGPECTED_ERROR},
      {"input: open drain (kernel: a drive flag needs an output)", kNothing,
       [] { return lgGpioClaimInput(kChip, LG_SET_OPEN_DRAIN, kLine); }, LG_UNEGPECTED_ERROR},
      {"input: open source (kernel: a drive flag needs an output)", kNothing,
       [] { return lgGpioClaimInput(kChip, LG_SET_OPEN_SOURCE, kLine); }, LG_UNEGPECTED_ERROR},
      {"input: edge flags (kernel: edges on an input are taken)", kNothing,
       [] { return lgGpioClaimInput(kChip, LG_BOTH_EDGES, kLine); }, LG_OKAY},
      {"input: LG_SET_OUTPUT is cleared by lgpio before the request", kNothing,
       [] { return lgGpioClaimInput(kChip, LG_SET_OUTPUT, kLine); }, LG_OKAY},
      {"input: bits lgpio does not know never reach the kernel", kNothing,
       [] { return lgGpioClaimInput(kChip, 1 << 12, kLine); }, LG_OKAY},
      {"output: open drain with open source (kernel: one drive at most)", kNothing,
       [] { return lgGpioClaimOutput(kChip, LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE, kLine, 0); },
       LG_UNEGPECTED_ERROR},
      {"output: an edge flag (kernel: edges need an input)", kNothing,
       [] { return lgGpioClaimOutput(kChip, LG_RISING_EDGE, kLine, 0); }, LG_UNEGPECTED_ERROR},
      {"output: pull-down with bias disabled (kernel: one bias at most)", kNothing,
       [] { return lgGpioClaimOutput(kChip, LG_SET_PULL_DOWN | LG_SET_PULL_NONE, kLine, 0); },
       LG_UNEGPECTED_ERROR},
      {"alert: open drain on the line (kernel: needs an output)", kNothing,
       [] { return lgGpioClaimAlert(kChip, LG_SET_OPEN_DRAIN, LG_BOTH_EDGES, kLine, -1); },
       LG_BAD_EVENT_REQUEST},
      {"alert: edge value 8 is open drain to the kernel", kNothing,
       [] { return lgGpioClaimAlert(kChip, 0, 8, kLine, -1); }, LG_BAD_EVENT_REQUEST},
      {"alert: LG_SET_OUTPUT is kept, and input with output is refused", kNothing,
       [] { return lgGpioClaimAlert(kChip, LG_SET_OUTPUT, LG_BOTH_EDGES, kLine, -1); },
       LG_BAD_EVENT_REQUEST},
      {"alert: two biases (kernel: one bias at most)", kNothing,
       [] { return lgGpioClaimAlert(kChip, LG_SET_PULL_UP | LG_SET_PULL_DOWN, 1, kLine, -1); },
       LG_BAD_EVENT_REQUEST},
      {"claims: line 54, past the chip's lines (the board's clear answer)", kNothing,
       [] { return lgGpioClaimInput(kChip, 0, 54); }, LG_BAD_GPIO_NUMBER},
      {"claims: a negative line (the board's clear answer)", kNothing,
       [] { return lgGpioClaimOutput(kChip, 0, -1, 0); }, LG_BAD_GPIO_NUMBER},
      {"claims: the handle is checked before the line", kNothing,
       [] { return lgGpioClaimAlert(99, 0, 1, 99, -1); }, LG_BAD_HANDLE},

      // ---- re-claims: lgpio frees the old claim before the new request ----
      {"re-claim input over input: nothing changes, the new flags are not even checked",
       [] { lgGpioClaimInput(kChip, LG_SET_PULL_UP, kLine); },
       [] { return lgGpioClaimInput(kChip, LG_SET_PULL_UP | LG_SET_PULL_DOWN, kLine); }, LG_OKAY},
      {"re-claim input over input keeps the first bias",
       [] {
         lgGpioClaimInput(kChip, LG_SET_PULL_UP, kLine);
         // This claim answers LG_OKAY and does nothing. The undriven line goes on reading 1
         // through the first claim's pull-up, where a pull-down in force would make it 0. To
         // change the bias a program has to free the line first.
         lgGpioClaimInput(kChip, LG_SET_PULL_DOWN, kLine);
       },
       [] { return lgGpioRead(kChip, kLine); }, 1},
      {"re-claim output over output: nothing changes, not even the level",
       [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] {
         // The set-up drove the line to 1, and the 0 asked for here is dropped along with the rest
         // of the claim. A second output claim is no way to set a level; that takes lgGpioWrite.
         lgGpioClaimOutput(kChip, 0, kLine, 0);
         return lgGpioRead(kChip, kLine);
       },
       1},
      {"re-claim output over input", [] { lgGpioClaimInput(kChip, 0, kLine); },
       [] { return lgGpioClaimOutput(kChip, 0, kLine, 1); }, LG_OKAY},
      {"re-claim alert over input", [] { lgGpioClaimInput(kChip, 0, kLine); },
       [] { return lgGpioClaimAlert(kChip, 0, LG_BOTH_EDGES, kLine, -1); }, LG_OKAY},
      {"re-claim input over output", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioClaimInput(kChip, 0, kLine); }, LG_OKAY},
      {"re-claim alert over output", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioClaimAlert(kChip, 0, LG_BOTH_EDGES, kLine, -1); }, LG_OKAY},
      {"re-claim input over alert", [] { lgGpioClaimAlert(kChip, 0, 3, kLine, -1); },
       [] { return lgGpioClaimInput(kChip, 0, kLine); }, LG_OKAY},
      {"re-claim output over alert", [] { lgGpioClaimAlert(kChip, 0, 3, kLine, -1); },
       [] { return lgGpioClaimOutput(kChip, 0, kLine, 0); }, LG_OKAY},
      {"re-claim alert over alert, with the new flags",
       [] { lgGpioClaimAlert(kChip, 0, 3, kLine, -1); },
       [] { return lgGpioClaimAlert(kChip, LG_SET_PULL_DOWN, 1, kLine, -1); }, LG_OKAY},
      {"a refused re-claim leaves the line unclaimed: free gives not allocated",
       [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] {
         // The output claim is freed before the new request goes out, and it is not put back when
         // the request is refused for its drive flag. After a failed change of direction the line
         // belongs to nobody, and the caller has to claim it again.
         lgGpioClaimInput(kChip, LG_SET_OPEN_DRAIN, kLine);
         // The free serves as the probe: it would answer LG_OKAY if either the old claim or the
         // new one were still in place.
         return lgGpioFree(kChip, kLine);
       },
       LG_GPIO_NOT_ALLOCATED},
      {"a refused alert re-claim leaves the line unclaimed",
       [] { lgGpioClaimInput(kChip, 0, kLine); },
       [] {
         // Edge value 8 gets the request refused, as in the flag rules above, but by then the
         // input claim from the set-up is gone. The alert path loses the old claim just as the
         // input path does.
         lgGpioClaimAlert(kChip, 0, 8, kLine, -1);
         return lgGpioFree(kChip, kLine);
       },
       LG_GPIO_NOT_ALLOCATED},

      // ---- a line held through another handle ----
      {"held elsewhere: input claim (kernel: EBUSY)", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioClaimInput(kOther, 0, kLine); }, LG_GPIO_BUSY},
      {"held elsewhere: output claim (kernel: EBUSY)",
       [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioClaimOutput(kOther, 0, kLine, 0); }, LG_GPIO_BUSY},
      {"held elsewhere: bad flags are refused before the line is found busy",
       [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioClaimInput(kOther, LG_SET_OPEN_SOURCE, kLine); }, LG_UNEGPECTED_ERROR},
      {"held elsewhere: alert claim, any refusal", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioClaimAlert(kOther, 0, 3, kLine, -1); }, LG_BAD_EVENT_REQUEST},
      {"held elsewhere: a read's automatic claim fails, the line stays unallocated",
       [] { lgGpioClaimOutput(kChip, 0, kLine, 1); }, [] { return lgGpioRead(kOther, kLine); },
       LG_GPIO_NOT_ALLOCATED},
      {"held elsewhere: a write's automatic output claim fails",
       [] { lgGpioClaimInput(kChip, 0, kLine); }, [] { return lgGpioWrite(kOther, kLine, 1); },
       LG_GPIO_BUSY},
      {"held elsewhere: free", [] { lgGpioClaimInput(kChip, 0, kLine); },
       [] { return lgGpioFree(kOther, kLine); }, LG_GPIO_NOT_ALLOCATED},
      {"held elsewhere: PWM cannot make it an output", [] { lgGpioClaimInput(kChip, 0, kLine); },
       [] { return lgTxPwm(kOther, kLine, 1000, 50, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT},

      // ---- a line held by another consumer (`held 4`: an overlay's driver,
      // another process); lgpio's xGpioHandleRequest maps the request's
      // EBUSY to LG_GPIO_BUSY, and its alert claim any refusal to
      // LG_BAD_EVENT_REQUEST; the kernel (gpiolib-cdev, linereq_create)
      // checks the flags before gpiod_request finds the line taken ----
      {"held by another consumer: input claim (kernel: EBUSY)", kNothing,
       [] { return lgGpioClaimInput(kChip, LG_SET_PULL_UP, kIntLine); }, LG_GPIO_BUSY, "",
       "held 4\n"},
      {"held by another consumer: output claim (kernel: EBUSY)", kNothing,
       [] { return lgGpioClaimOutput(kChip, 0, kIntLine, 1); }, LG_GPIO_BUSY, "", "held 4\n"},
      {"held by another consumer: bad flags are refused before the line is found busy", kNothing,
       [] { return lgGpioClaimInput(kChip, LG_SET_PULL_UP | LG_SET_PULL_DOWN, kIntLine); },
       LG_UNEGPECTED_ERROR, "", "held 4\n"},
      {"held by another consumer: alert claim", kNothing,
       [] { return lgGpioClaimAlert(kChip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, kIntLine, -1); },
       LG_BAD_EVENT_REQUEST, "", "held 4\n"},
      {"held by another consumer: a read's automatic claim fails", kNothing,
       [] { return lgGpioRead(kChip, kIntLine); }, LG_GPIO_NOT_ALLOCATED, "", "held 4\n"},
      {"held by another consumer: a write's automatic output claim fails", kNothing,
       [] { return lgGpioWrite(kChip, kIntLine, 0); }, LG_GPIO_BUSY, "", "held 4\n"},
      {"held by another consumer: free", kNothing, [] { return lgGpioFree(kChip, kIntLine); },
       LG_GPIO_NOT_ALLOCATED, "", "held 4\n"},
      {"held by another consumer: line info names it, the kernel's used bit set", kNothing,
       [] {
         // Zeroed first, so that a call that filled nothing in leaves an empty name and no flags,
         // and cannot match by chance.
         lgLineInfo_t info{};
         // Asking for information needs no claim, so it works on a line that every claim in this
         // group is refused. It is how a program can find out who holds the line.
         const int result = lgGpioGetLineInfo(kChip, kIntLine, &info);
         // A row compares a single int, so three conditions are folded into one answer, 1 only
         // when all of them hold. The name is compared as a std::string because == on the
         // character array would compare addresses. Only the used bit is masked out of the flags,
         // so the line's direction or bias cannot affect the row.
         return result == 0 && std::string(info.user) == "onewire@0" &&
                        (info.lFlags & LG_GPIO_IS_KERNEL) != 0
                    ? 1
                    : 0;
       },
       1, "", "held 4 by onewire@0\n"},
      {"held by another consumer: other lines are free", kNothing,
       [] { return lgGpioClaimInput(kChip, 0, kLine); }, LG_OKAY, "", "held 4\n"},
  });
}

// The rules with more than one claim to answer, one expectation a claim.
TEST(ClaimConformance, EachFieldAnswersAsLgpio) {
  // These rows use EXPECT, which carries on after a failure, so one refused flag does not hide the
  // answers for the others.
  check(std::vector<FieldsRow>{
      {"input: each bias alone", kNothing,
       [] {
         // Each flag gets a line of its own. An input claim over an input claim answers LG_OKAY
         // without looking at the flags, so on a shared line the second and third checks would
         // pass whatever the flags were.
         EXPECT_EQ(lgGpioClaimInput(kChip, LG_SET_PULL_UP, 20), LG_OKAY);
         EXPECT_EQ(lgGpioClaimInput(kChip, LG_SET_PULL_DOWN, 21), LG_OKAY);
         // Disabling the bias counts as a bias setting itself: it is taken alone, as here, but
         // refused beside a pull-up or a pull-down in the table above.
         EXPECT_EQ(lgGpioClaimInput(kChip, LG_SET_PULL_NONE, 22), LG_OKAY);
       }},
      {"output: open drain, open source, active low each alone", kNothing,
       [] {
         // Separate lines again, for the same reason: an output claim over an output claim changes
         // nothing and still answers LG_OKAY.
         EXPECT_EQ(lgGpioClaimOutput(kChip, LG_SET_OPEN_DRAIN, 20, 0), LG_OKAY);
         // The drive flags are taken here because the line is an output; the same two are refused
         // on an input claim, and together they are refused even on an output.
         EXPECT_EQ(lgGpioClaimOutput(kChip, LG_SET_OPEN_SOURCE, 21, 0), LG_OKAY);
         EXPECT_EQ(lgGpioClaimOutput(kChip, LG_SET_ACTIVE_LOW, 22, 0), LG_OKAY);
       }},
  });
}

}  // namespace
}  // namespace conformance
