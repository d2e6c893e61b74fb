// lgpio's answers, one row a rule: what lgpio does, and what it returns,
// for every function of the board's API subset. Where lgpio's answer comes
// from the kernel's line request, the row follows the GPIO character
// device's rules (gpiolib-cdev) and says so.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "lgpio_sim.h"
#include "tests/support/check_row.h"

namespace {

// Every row starts on a fresh board in virtual time with these handles.
constexpr int kChip = 0;    // gpiochip0
// The handle numbers follow from the order in which EachCallAnswersAsLgpio opens them: an open
// gives the lowest free handle, starting at 0 on a fresh board. An open added or moved there
// shifts these constants, and the assertions beside the opens catch a mismatch.
constexpr int kI2c = 1;     // bus 1, the expander at 0x27
// Also serves as a handle that is valid but of the wrong kind, as kI2c and kChip do in the rows
// that expect LG_BAD_HANDLE.
constexpr int kSpi = 2;     // spidev0.0
// Chip 4 leads to the same device as chip 0, so a line claimed through kChip is busy here. The
// rows on lines held elsewhere depend on that.
constexpr int kOther = 3;   // gpiochip4: the same header chip, another handle
// The open succeeds although no device is there, since it makes no transfer; the first read or
// write fails. In the rows with `address 0x20` the expander does answer through this handle.
constexpr int kAbsent = 4;  // bus 1, nothing at 0x20
// Handles 0 to 4 are taken before a row starts, so the next open gives 5.
constexpr int kNextFree = 5;
// Nothing on the board drives this line in these rows, so its level comes from the claim's own
// bias or output value.
constexpr int kLine = 17;    // a free header line
// Reads 1 while idle without a bias in the claim, and the timeline can make it fall, which is why
// the edge rows use it.
constexpr int kIntLine = 4;  // the expander's INT, pulled up on the board

// What the samples function was given.
struct Capture {
  // The callback runs on the board's thread while the row reads the counters from the test's
  // thread, so the callback and the two counting methods take this lock.
  std::mutex mutex;
  // Counts calls with no records too; the rows on the alert thread's passes rely on that.
  int calls = 0;
  // Holds copies of the records from all calls, in the order they were handed over.
  std::vector<lgGpioAlert_t> records;
  // The count given in the latest call. It starts at -1 so that no call at all can be told from a
  // call with 0 records.
  int last_count = -1;

  // Static because lgpio takes a plain function pointer; the object comes back through userdata,
  // which must therefore point to a live Capture whenever a call can arrive.
  static void callback(int count, lgGpioAlert_p alerts, void* userdata) {
    auto* self = static_cast<Capture*>(userdata);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->calls;
    // Overwritten at each call, unlike the record list, so a row can tell which call brought a
    // record: a last count of 1 means that the final call did.
    self->last_count = count;
    for (int i = 0; i < count; ++i) self->records.push_back(alerts[i]);
  }
  // Takes the lock for the one read and returns a copy; the number can grow as soon as the lock is
  // released if alerts are still armed.
  int call_count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  // The size is narrowed to int because a row's answer is an int and is often built by arithmetic
  // on this number.
  int record_count() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(records.size());
  }
};

// The lambdas in the table capture nothing and reach the row's object through this pointer. They
// read it when they run, not when the table is built, so one table serves a new Capture for each
// row. It is null between rows.
Capture* capture = nullptr;  // the row's, installed before its set-up

// One rule to check: the set-up runs first, then the call, whose result must equal the answer. The
// members are filled by position, and the last two have defaults so that a row without scenario
// text can stop at the answer. A row that needs only board statements has to pass an empty
// timeline before them.
struct Row {
  const char* rule;
  // Returns nothing, so a failing lgpio call in a set-up is not reported by itself; it shows
  // through the answer.
  std::function<void()> setup;
  std::function<int()> call;
  // An lgpio code, a value read, or a number folded from several results. Rows that test a
  // condition answer 1 for true.
  int answer;
  const char* timeline = "";          // timed statements of the row's scenario
  const char* setup_statements = "";  // the board's set-up for the row
};

// A callable that does nothing, rather than an empty std::function, because the test calls the
// set-up of each row without asking and an empty one would throw.
const std::function<void()> kNothing = [] {};

// Counts the samples calls made while the given call runs, as the difference of two readings.
// Calls made during the set-up therefore drop out: with 200 before and 202 after, the answer is 2.
int calls_made_by(const std::function<void()>& call) {
  const int before = capture->call_count();
  call();
  return capture->call_count() - before;
}

// Measures on the board's own clock, which is virtual in these rows, so a sleep of 0.25 s counts
// as 250 without the test waiting. The division drops fractions of a millisecond.
int elapsed_ms(const std::function<void()>& call) {
  const uint64_t start = lguTimestamp();
  call();
  return static_cast<int>((lguTimestamp() - start) / 1'000'000);
}

// Installs the row's capture and claims INT for alerts. It returns void because ASSERT_EQ needs
// that, and a failed assertion leaves this function alone: the row that called it carries on.
void arm(int flags, int edges) {
  // The function goes in before the claim, so that no pass after the claim finds another function
  // or other data.
  lgGpioSetSamplesFunc(&Capture::callback, capture);
  // The notification handle -1 asks for no notification pipe; the records still reach the samples
  // function.
  ASSERT_EQ(lgGpioClaimAlert(kChip, flags, edges, kIntLine, -1), 0);
}

// INT falls at 0.1 s when port 1 pin 3 is pulled low, and rises when the
// program reads port 1.
constexpr const char* kIntFalls = "at 0.1 p1.3 0\n";

// The table is built at the first call and kept for the whole program, so the rows can be handed
// out by reference. Building it only stores the lambdas; no lgpio call is made until a row runs.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      // ---- lgGpiochipOpen, lgGpiochipClose ----
      {"open: a chip that exists gives the lowest free handle", kNothing,
       [] { return lgGpiochipOpen(0); }, kNextFree},
      {"open: the same chip again gives another handle", kNothing,
       [] { return lgGpiochipOpen(0) == kNextFree && lgGpiochipOpen(0) == kNextFree + 1; }, 1},
      {"open: a missing /dev/gpiochipN cannot be opened", kNothing,
       [] { return lgGpiochipOpen(1); }, LG_CANNOT_OPEN_CHIP},
      {"open: a negative chip number is checked first", kNothing, [] { return lgGpiochipOpen(-1); },
       LG_BAD_GPIOCHIP},
      {"close: an open chip", kNothing, [] { return lgGpiochipClose(kChip); }, LG_OKAY},
      {"close: twice, the handle is gone", [] { lgGpiochipClose(kChip); },
       [] { return lgGpiochipClose(kChip); }, LG_BAD_HANDLE},
      {"close: a negative handle", kNothing, [] { return lgGpiochipClose(-1); }, LG_BAD_HANDLE},
      {"close: a handle of another kind (I2C)", kNothing, [] { return lgGpiochipClose(kI2c); },
       LG_BAD_HANDLE},
      {"close: frees the chip's lines", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] {
         // The claim goes through the other handle of the same chip: if closing kChip had left the
         // line held, the answer would be LG_GPIO_BUSY and not LG_OKAY.
         lgGpiochipClose(kChip);
         return lgGpioClaimInput(kOther, 0, kLine);
       },
       LG_OKAY},

      // ---- lgGpioGetChipInfo, lgGpioGetLineInfo (GPIO_GET_CHIPINFO_IOCTL,
      // GPIO_V2_GET_LINEINFO_IOCTL) ----
      {"chip info: lines, the kernel's name and the driver's label", kNothing,
       [] {
         // Four conditions become one answer, 1 only if they all hold. The call comes first in the
         // chain, so the fields are not looked at after a failure.
         lgChipInfo_t info{};
         return lgGpioGetChipInfo(kChip, &info) == 0 && info.lines == 54 &&
                std::string(info.name) == "gpiochip0" && std::string(info.label) == "pinctrl-rp1";
       },
       1},
      {"chip info: through a link, the device's own name", kNothing,
       [] {
         // kOther was opened as chip 4 and yet reports gpiochip0: the name is the device's, not
         // that of the path used to open it.
         lgChipInfo_t info{};
         return lgGpioGetChipInfo(kOther, &info) == 0 && std::string(info.name) == "gpiochip0";
       },
       1},
      {"chip info: a closed handle", [] { lgGpiochipClose(kChip); },
       [] {
         lgChipInfo_t info{};
         return lgGpioGetChipInfo(kChip, &info);
       },
       LG_BAD_HANDLE},
      {"chip info: a handle of another kind (I2C)", kNothing,
       [] {
         lgChipInfo_t info{};
         return lgGpioGetChipInfo(kI2c, &info);
       },
       LG_BAD_HANDLE},
      {"line info: a free line, its name, an input without user", kNothing,
       [] {
         // A free line still reports its direction. The flags are compared for equality, so an
         // extra bit, such as the kernel's used bit, would fail the row.
         lgLineInfo_t info{};
         return lgGpioGetLineInfo(kChip, kIntLine, &info) == 0 && info.offset == 4 &&
                info.lFlags == LG_GPIO_IS_INPUT && std::string(info.name) == "GPIO4" &&
                std::string(info.user).empty();
       },
       1},
      {"line info: a line past the chip's", kNothing,
       [] {
         // With 54 lines the valid numbers are 0 to 53, which makes 54 the first one refused.
         lgLineInfo_t info{};
         return lgGpioGetLineInfo(kChip, 54, &info);
       },
       LG_BAD_GPIO_NUMBER},
      {"line info: a negative line (compared unsigned)", kNothing,
       [] {
         // Compared unsigned, -1 becomes the largest number of its type and lies past the chip's
         // last line, so one comparison covers both ends.
         lgLineInfo_t info{};
         return lgGpioGetLineInfo(kChip, -1, &info);
       },
       LG_BAD_GPIO_NUMBER},
      {"line info: the handle before the line", kNothing,
       [] {
         // Both arguments are wrong here; the answer shows which one is looked at first.
         lgLineInfo_t info{};
         return lgGpioGetLineInfo(-1, 99, &info);
       },
       LG_BAD_HANDLE},
      {"line info: a pulled-up input, lgpio's claim bit for its own handle",
       [] { lgGpioClaimInput(kChip, LG_SET_PULL_UP, kLine); },
       [] {
         // The same line is asked about through two handles. The kernel's flags must agree, while
         // the bit 256 must appear only through the handle that holds the claim.
         lgLineInfo_t own{};
         lgLineInfo_t other{};
         lgGpioGetLineInfo(kChip, kLine, &own);
         lgGpioGetLineInfo(kOther, kLine, &other);
         // The part both handles must see: used, pulled up and an input.
         const uint32_t kernel = LG_GPIO_IS_KERNEL | LG_GPIO_IS_PULL_UP | LG_GPIO_IS_INPUT;
         // Exact equality on both sides, so a claim bit that leaked to the other handle would fail
         // the row as surely as one missing from the owner.
         return own.lFlags == (kernel | 256) && other.lFlags == kernel &&
                std::string(own.user) == "lg";
       },
       1},
      {"line info: an output, open drain",
       [] { lgGpioClaimOutput(kChip, LG_SET_OPEN_DRAIN, kLine, 1); },
       [] {
         // The whole flag word is the answer. The expected value adds 512 for an output claimed
         // through this handle, where the input row above has 256.
         lgLineInfo_t info{};
         lgGpioGetLineInfo(kChip, kLine, &info);
         return static_cast<int>(info.lFlags);
       },
       LG_GPIO_IS_KERNEL | LG_GPIO_IS_OUTPUT | LG_GPIO_IS_OPEN_DRAIN | 512},
      {"line info: an active-low alert on rising edges",
       [] { lgGpioClaimAlert(kChip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, kIntLine, -1); },
       [] {
         // The alert's claim bit is 1024. The edge asked for is reported beside the line's flags,
         // and the line counts as an input.
         lgLineInfo_t info{};
         lgGpioGetLineInfo(kChip, kIntLine, &info);
         return static_cast<int>(info.lFlags);
       },
       LG_GPIO_IS_KERNEL | LG_GPIO_IS_ACTIVE_LOW | LG_GPIO_IS_INPUT | LG_GPIO_IS_RISING_EDGE |
           1024},
      {"line info: a freed line keeps none of its request's flags",
       [] {
         // Claimed with two flags that differ from a free line's state, so a flag left behind by
         // the free would be visible.
         lgGpioClaimInput(kChip, LG_SET_PULL_DOWN | LG_SET_ACTIVE_LOW, kLine);
         lgGpioFree(kChip, kLine);
       },
       [] {
         lgLineInfo_t info{};
         lgGpioGetLineInfo(kChip, kLine, &info);
         // A user name still set adds 1 and spoils the sum, so the single number checks both the
         // flags and the name.
         return static_cast<int>(info.lFlags) + (info.user[0] == '\0' ? 0 : 1);
       },
       LG_GPIO_IS_INPUT},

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
      {"input: each bias alone", kNothing,
       [] {
         // Three different lines, because a second input claim on one line would return LG_OKAY
         // without its flags being checked. With no positive results possible, the sum is 0 only
         // if all three claims succeed.
         return lgGpioClaimInput(kChip, LG_SET_PULL_UP, 20) +
                lgGpioClaimInput(kChip, LG_SET_PULL_DOWN, 21) +
                lgGpioClaimInput(kChip, LG_SET_PULL_NONE, 22);
       },
       LG_OKAY},
      {"output: open drain with open source (kernel: one drive at most)", kNothing,
       [] { return lgGpioClaimOutput(kChip, LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE, kLine, 0); },
       LG_UNEGPECTED_ERROR},
      {"output: an edge flag (kernel: edges need an input)", kNothing,
       [] { return lgGpioClaimOutput(kChip, LG_RISING_EDGE, kLine, 0); }, LG_UNEGPECTED_ERROR},
      {"output: pull-down with bias disabled (kernel: one bias at most)", kNothing,
       [] { return lgGpioClaimOutput(kChip, LG_SET_PULL_DOWN | LG_SET_PULL_NONE, kLine, 0); },
       LG_UNEGPECTED_ERROR},
      {"output: open drain, open source, active low each alone", kNothing,
       [] {
         // Separate lines again: claiming an output over an output changes nothing and would not
         // try the second and third flags.
         return lgGpioClaimOutput(kChip, LG_SET_OPEN_DRAIN, 20, 0) +
                lgGpioClaimOutput(kChip, LG_SET_OPEN_SOURCE, 21, 0) +
                lgGpioClaimOutput(kChip, LG_SET_ACTIVE_LOW, 22, 0);
       },
       LG_OKAY},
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
         // Both claims give LG_OKAY, so the codes cannot show which bias is in force; the level
         // can. The line reads 1 from the first claim's pull-up, where a pull-down would give 0.
         lgGpioClaimInput(kChip, LG_SET_PULL_UP, kLine);
         lgGpioClaimInput(kChip, LG_SET_PULL_DOWN, kLine);
       },
       [] { return lgGpioRead(kChip, kLine); }, 1},
      {"re-claim output over output: nothing changes, not even the level",
       [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] {
         // The claim asks for level 0, but the line is already an output and keeps the 1 from the
         // set-up. Changing the level of a claimed output takes lgGpioWrite.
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
         // Open drain on an input is refused, but only after the old output claim was given up.
         // The free then finds nothing to release, so a caller cannot count on its old claim after
         // a failed change of direction.
         lgGpioClaimInput(kChip, LG_SET_OPEN_DRAIN, kLine);
         return lgGpioFree(kChip, kLine);
       },
       LG_GPIO_NOT_ALLOCATED},
      {"a refused alert re-claim leaves the line unclaimed",
       [] { lgGpioClaimInput(kChip, 0, kLine); },
       [] {
         // Edge value 8 is refused as open drain, and the input claim from the set-up is gone by
         // then, as with the refused input claim above.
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
         // Another consumer's line cannot be claimed, yet its information can be read, which is
         // how a program can tell who holds it.
         lgLineInfo_t info{};
         const int result = lgGpioGetLineInfo(kChip, kIntLine, &info);
         // The used bit is tested with a mask, so other flags of the holder do not matter here.
         return result == 0 && std::string(info.user) == "onewire@0" &&
                        (info.lFlags & LG_GPIO_IS_KERNEL) != 0
                    ? 1
                    : 0;
       },
       1, "", "held 4 by onewire@0\n"},
      {"held by another consumer: other lines are free", kNothing,
       [] { return lgGpioClaimInput(kChip, 0, kLine); }, LG_OKAY, "", "held 4\n"},

      // ---- the expander strapped for another address (`address 0x20`):
      // the open binds any address without a transfer, the first transfer
      // shows who answers ----
      {"address 0x20: nothing answers at 0x27 (no acknowledge)", kNothing,
       [] { return lgI2cReadByteData(kI2c, 0); }, LG_I2C_READ_FAILED, "", "address 0x20\n"},
      {"address 0x20: a write to 0x27 fails", kNothing,
       [] { return lgI2cWriteByteData(kI2c, 2, 0); }, LG_I2C_WRITE_FAILED, "", "address 0x20\n"},
      {"address 0x20: the expander answers there (its power-on configuration)", kNothing,
       [] { return lgI2cReadByteData(kAbsent, 6); }, 0xff, "", "address 0x20\n"},

      // ---- reads, writes and frees on every kind of line ----
      {"read: an unclaimed line is claimed as an input (INT's pull-up)", kNothing,
       [] { return lgGpioRead(kChip, kIntLine) * 10 + lgGpioFree(kChip, kIntLine); }, 10},
      {"read: active low inverts", [] { lgGpioClaimInput(kChip, LG_SET_ACTIVE_LOW, kIntLine); },
       [] { return lgGpioRead(kChip, kIntLine); }, 0},
      {"read: an output reads back its level", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioRead(kChip, kLine); }, 1},
      {"read: an alert line", [] { lgGpioClaimAlert(kChip, 0, 3, kIntLine, -1); },
       [] { return lgGpioRead(kChip, kIntLine); }, 1},
      {"alert: edge flags are line flags, 4 is active low",
       [] { lgGpioClaimAlert(kChip, 0, LG_SET_ACTIVE_LOW, kIntLine, -1); },
       [] { return lgGpioRead(kChip, kIntLine); }, 0},
      {"claim output: level 2 is high", [] { lgGpioClaimOutput(kChip, 0, kLine, 2); },
       [] { return lgGpioRead(kChip, kLine); }, 1},
      {"claim output: level -1 is high", [] { lgGpioClaimOutput(kChip, 0, kLine, -1); },
       [] { return lgGpioRead(kChip, kLine); }, 1},
      {"write 0 on an output", [] { lgGpioClaimOutput(kChip, 0, kLine, 1); },
       [] { return lgGpioWrite(kChip, kLine, 0) * 10 + lgGpioRead(kChip, kLine); }, 0},
      {"write 1 on an output", [] { lgGpioClaimOutput(kChip, 0, kLine, 0); },
       [] { return lgGpioWrite(kChip, kLine, 1) * 10 + lgGpioRead(kChip, kLine); }, 1},
      {"write 2 is high", [] { lgGpioClaimOutput(kChip, 0, kLine, 0); },
       [] { return lgGpioWrite(kChip, kLine, 2) * 10 + lgGpioRead(kChip, kLine); }, 1},
      {"write -1 is high", [] { lgGpioClaimOutput(kChip, 0, kLine, 0); },
       [] { return lgGpioWrite(kChip, kLine, -1) * 10 + lgGpioRead(kChip, kLine); }, 1},
      {"write on an input claims it as an output", [] { lgGpioClaimInput(kChip, 0, kIntLine); },
       [] { return lgGpioWrite(kChip, kIntLine, 0) * 10 + lgGpioRead(kChip, kIntLine); }, 0},
      {"write on an alert line claims it as an output",
       [] { lgGpioClaimAlert(kChip, 0, 3, kIntLine, -1); },
       [] { return lgGpioWrite(kChip, kIntLine, 0) * 10 + lgGpioRead(kChip, kIntLine); }, 0},
      {"write on an unclaimed line claims it as an output", kNothing,
       [] { return lgGpioWrite(kChip, kLine, 1) * 10 + lgGpioFree(kChip, kLine); }, 0},
      {"write: active low output", [] { lgGpioClaimOutput(kChip, LG_SET_ACTIVE_LOW, kLine, 0); },
       [] { return lgGpioRead(kChip, kLine); }, 0},
      {"free: an unclaimed line", kNothing, [] { return lgGpioFree(kChip, kLine); },
       LG_GPIO_NOT_ALLOCATED},
      {"free: twice", [] { lgGpioClaimInput(kChip, 0, kLine); },
       [] { return lgGpioFree(kChip, kLine) * 100 + lgGpioFree(kChip, kLine); },
       LG_GPIO_NOT_ALLOCATED},
      {"free: line 54 (the board's clear answer)", kNothing, [] { return lgGpioFree(kChip, 54); },
       LG_BAD_GPIO_NUMBER},
      {"read on an I2C handle", kNothing, [] { return lgGpioRead(kI2c, kLine); }, LG_BAD_HANDLE},

      // ---- alert edges and notification handles ----
      {"alert edges 0: the claim is taken, no record comes", [] { arm(LG_SET_ACTIVE_LOW, 0); },
       [] {
         // INT falls at 0.1 s, so 0.2 s leaves ample time for a record to be handed over. The 0
         // therefore means that no edge was asked for, not that the row looked too early.
         lguSleep(0.2);
         return capture->record_count();
       },
       0, kIntFalls},
      {"alert edge 1: the (logical) rising edge", [] { arm(LG_SET_ACTIVE_LOW, 1); },
       [] {
         // With active low, INT's fall from 1 to 0 is a logical change from 0 to 1, a rising edge.
         lguSleep(0.2);
         // One record with level 1 gives 1 * 10 + 1 = 11; the level reported is the logical one,
         // although the pin itself is low.
         return capture->record_count() * 10 + capture->records[0].report.level;
       },
       11, kIntFalls},
      {"alert edge 2: a falling edge only; INT's fall is a logical rise",
       [] { arm(LG_SET_ACTIVE_LOW, 2); },
       [] {
         // Only falls are asked for, and the pin's single fall counts as a rise under active low,
         // so the list stays empty.
         lguSleep(0.2);
         return capture->record_count();
       },
       0, kIntFalls},
      {"alert edge 2 without active low: INT's fall", [] { arm(0, 2); },
       [] {
         lguSleep(0.2);
         // One record with level 0 gives 1 * 10 + 0 = 10: without active low the reported level is
         // that of the pin.
         return capture->record_count() * 10 + capture->records[0].report.level;
       },
       10, kIntFalls},
      {"alert edges 3: both", [] { arm(0, 3); },
       [] {
         // One record although both edges are armed: INT rises again only when port 1 is read, and
         // this row does not read it.
         lguSleep(0.2);
         return capture->record_count();
       },
       1, kIntFalls},
      {"alert edge 4: active low without edges, no record", [] { arm(0, 4); },
       [] {
         lguSleep(0.2);
         // No record and a read of 1 give 0 * 10 + 1 = 1. INT is low by now, so the 1 proves that
         // the value 4 acted as active low.
         return capture->record_count() * 10 + lgGpioRead(kChip, kIntLine);
       },
       1, kIntFalls},
      {"alert: a record carries the notification handle given, unchecked",
       [] {
         // Claims directly instead of through arm, which passes -1 as the notification handle. No
         // handle 77 is open, and the claim takes it all the same.
         lgGpioSetSamplesFunc(&Capture::callback, capture);
         lgGpioClaimAlert(kChip, 0, 3, kIntLine, 77);
       },
       [] {
         // Past the fall at 0.1 s, so the record whose handle is read here has arrived.
         lguSleep(0.2);
         return capture->records.at(0).nfyHandle;
       },
       77, kIntFalls},
      {"alert: a record carries the chip number its handle was opened with",
       [] {
         // Claims through kOther, which arm cannot do as it uses kChip.
         lgGpioSetSamplesFunc(&Capture::callback, capture);
         lgGpioClaimAlert(kOther, 0, 3, kIntLine, -1);
       },
       [] {
         // The record carries 4, the number given to lgGpiochipOpen, even though the chip's own
         // name is gpiochip0.
         lguSleep(0.2);
         return capture->records.at(0).report.chip;
       },
       4, kIntFalls},
      {"samples function: the function and its data change together",
       [] { lgGpioSetSamplesFunc(&Capture::callback, nullptr); },
       [] {
         // The set-up installed the callback with null data, which the callback would dereference.
         // The pair is replaced here before the alert is armed, so the calls that follow find the
         // row's capture.
         lgGpioSetSamplesFunc(&Capture::callback, capture);
         arm(0, 3);
         // The thread makes a pass each 0.5 ms, so 10 ms give 10 / 0.5 = 20 calls. INT does not
         // move in this row: passes without records count as well.
         lguSleep(0.01);
         return capture->call_count();
       },
       20},

      // ---- the last alert to go ----
      {"free of the last alert: the pass under way, then a call emptying the buffer",
       [] {
         arm(0, 3);
         // Stops between the fall at 100.3 ms and the next pass at 100.5 ms, so the record is
         // still waiting when the alert is freed. The free then sees that pass and the emptying
         // call, 2 in all.
         lguSleep(0.1004);
       },
       [] { return calls_made_by([] { lgGpioFree(kChip, kIntLine); }); }, 2, "at 0.1003 p1.3 0\n"},
      {"that call hands over every record, whatever its age",
       [] {
         // The same timing as in the row above; here the interest is in which of the two calls
         // brings the record.
         arm(0, 3);
         lguSleep(0.1004);
       },
       [] {
         lgGpioFree(kChip, kIntLine);
         // One record, and a last count of 1, give 1 * 10 + 1 = 11. Had the pass handed it over,
         // the emptying call would have come with 0 records and the answer would be 10.
         return capture->record_count() * 10 + capture->last_count;
       },
       11, "at 0.1003 p1.3 0\n"},
      {"the free waits for the pass: virtual time moves to it",
       [] {
         arm(0, 3);
         // 0.2 ms into a pass interval of 0.5 ms, which leaves 0.3 ms to wait.
         lguSleep(0.0002);
       },
       [] {
         // Measured in virtual time: the free moves the clock from 200 us to the pass at 500 us,
         // and the difference of 300 us is the answer.
         const uint64_t start = lguTimestamp();
         lgGpioFree(kChip, kIntLine);
         return static_cast<int>((lguTimestamp() - start) / 1000);  // us
       },
       300},
      {"free of one alert of two: the pass under way only",
       [] {
         // INT stays armed after kLine is freed, so the buffer is not emptied: the free waits for
         // one pass and no second call follows.
         arm(0, 3);
         lgGpioClaimAlert(kChip, 0, 3, kLine, -1);
       },
       [] { return calls_made_by([] { lgGpioFree(kChip, kLine); }); }, 1},
      {"close of a chip with the last alert: the pass, then the emptying call", [] { arm(0, 3); },
       [] { return calls_made_by([] { lgGpiochipClose(kChip); }); }, 2},
      {"close wakes a thread with nothing armed: one emptying call",
       [] {
         // The last alert goes in the set-up, and the calls this causes fall before the first
         // count. What remains for the close is the one call made when the idle thread wakes.
         arm(0, 3);
         lgGpioFree(kChip, kIntLine);
       },
       [] { return calls_made_by([] { lgGpiochipClose(kChip); }); }, 1},

      // ---- I2C ----
      {"I2C open: the lowest free handle", kNothing, [] { return lgI2cOpen(1, 0x27, 0); },
       kNextFree},
      {"I2C open: address 0x80", kNothing, [] { return lgI2cOpen(1, 0x80, 0); }, LG_BAD_I2C_ADDR},
      {"I2C open: address -1", kNothing, [] { return lgI2cOpen(1, -1, 0); }, LG_BAD_I2C_ADDR},
      {"I2C open: the address before the flags", kNothing, [] { return lgI2cOpen(1, 0x80, 1); },
       LG_BAD_I2C_ADDR},
      {"I2C open: any flags", kNothing, [] { return lgI2cOpen(1, 0x27, 4); }, LG_BAD_I2C_FLAGS},
      {"I2C open: the flags before the bus", kNothing, [] { return lgI2cOpen(7, 0x27, 1); },
       LG_BAD_I2C_FLAGS},
      {"I2C open: a missing /dev/i2c-N", kNothing, [] { return lgI2cOpen(0, 0x27, 0); },
       LG_BAD_I2C_BUS},
      {"I2C open: a negative bus", kNothing, [] { return lgI2cOpen(-1, 0x27, 0); }, LG_BAD_I2C_BUS},
      {"I2C read: a register", kNothing, [] { return lgI2cReadByteData(kI2c, 6); }, 0xff},
      {"I2C read: register 256", kNothing, [] { return lgI2cReadByteData(kI2c, 256); },
       LG_BAD_I2C_PARAM},
      {"I2C read: the register before the handle", kNothing,
       [] { return lgI2cReadByteData(-3, -1); }, LG_BAD_I2C_PARAM},
      {"I2C read: a closed handle", [] { lgI2cClose(kI2c); },
       [] { return lgI2cReadByteData(kI2c, 0); }, LG_BAD_HANDLE},
      {"I2C read: no device answers", kNothing, [] { return lgI2cReadByteData(kAbsent, 0); },
       LG_I2C_READ_FAILED},
      {"I2C write: a register", kNothing, [] { return lgI2cWriteByteData(kI2c, 2, 0x5a); },
       LG_OKAY},
      {"I2C write: value 256", kNothing, [] { return lgI2cWriteByteData(kI2c, 2, 256); },
       LG_BAD_I2C_PARAM},
      {"I2C write: value -1 before the handle", kNothing,
       [] { return lgI2cWriteByteData(99, 2, -1); }, LG_BAD_I2C_PARAM},
      {"I2C write: register -1", kNothing, [] { return lgI2cWriteByteData(kI2c, -1, 0); },
       LG_BAD_I2C_PARAM},
      {"I2C write: a chip handle", kNothing, [] { return lgI2cWriteByteData(kChip, 2, 0); },
       LG_BAD_HANDLE},
      {"I2C write: no device answers", kNothing, [] { return lgI2cWriteByteData(kAbsent, 2, 0); },
       LG_I2C_WRITE_FAILED},
      // An expander without supply acknowledges nothing: the kernel's
      // SMBus transfer fails, and lgpio turns any failure of it into its
      // read or write failure (lgI2C.c).
      {"I2C read: the expander without supply", kNothing,
       [] {
         // Goes past the loss of supply at 0.1 s; the handle itself stays open, and it is the
         // transfer that fails.
         lguSleep(0.2);
         return lgI2cReadByteData(kI2c, 0);
       },
       LG_I2C_READ_FAILED, "at 0.1 power off\n"},
      {"I2C write: the expander without supply", kNothing,
       [] {
         // The write is tried with a valid register and value, so the refusal can only come from
         // the transfer.
         lguSleep(0.2);
         return lgI2cWriteByteData(kI2c, 6, 0);
       },
       LG_I2C_WRITE_FAILED, "at 0.1 power off\n"},
      {"I2C read: the expander's supply back, its power-on configuration", kNothing,
       [] {
         // Written while the supply is still on, so that register 6 differs from its power-on
         // value.
         lgI2cWriteByteData(kI2c, 6, 0);
         // The supply goes at 0.1 s and returns at 0.2 s. At 0.3 s the register reads 0xff and not
         // the 0 written, so a program must configure the expander again after such a gap.
         lguSleep(0.3);
         return lgI2cReadByteData(kI2c, 6);
       },
       0xff, "at 0.1 power off\nat 0.2 power on\n"},
      {"I2C close", kNothing, [] { return lgI2cClose(kI2c); }, LG_OKAY},
      {"I2C close: twice", [] { lgI2cClose(kI2c); }, [] { return lgI2cClose(kI2c); },
       LG_BAD_HANDLE},

      // ---- SPI ----
      {"SPI open: the lowest free handle", kNothing, [] { return lgSpiOpen(0, 1, 1000000, 0); },
       kNextFree},
      {"SPI open: a missing /dev/spidevD.C", kNothing, [] { return lgSpiOpen(1, 0, 1000000, 0); },
       LG_SPI_OPEN_FAILED},
      {"SPI open: the channel is not checked, the device node decides", kNothing,
       [] { return lgSpiOpen(0, 7, 1000000, 0); }, LG_SPI_OPEN_FAILED},
      {"SPI write: count 0", kNothing, [] { return lgSpiWrite(kSpi, "x", 0); }, LG_BAD_SPI_COUNT},
      {"SPI write: count -1", kNothing, [] { return lgSpiWrite(kSpi, "x", -1); }, LG_BAD_SPI_COUNT},
      {"SPI write: count 65537 is checked before the handle", kNothing,
       [] { return lgSpiWrite(99, "x", 65537); }, LG_BAD_SPI_COUNT},
      {"SPI write: a bad handle", kNothing, [] { return lgSpiWrite(99, "x", 1); }, LG_BAD_HANDLE},
      {"SPI write: a chip handle", kNothing, [] { return lgSpiWrite(kChip, "x", 1); },
       LG_BAD_HANDLE},
      {"SPI write: the count written", kNothing, [] { return lgSpiWrite(kSpi, "abc", 3); }, 3},
      {"SPI write: a null buffer (kernel: EFAULT)", kNothing,
       [] { return lgSpiWrite(kSpi, nullptr, 1); }, LG_SPI_XFER_FAILED},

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
         // The result is dropped because the row above already fixes it as LG_BAD_PWM_MICROS. The
         // free that follows succeeds only if the refused call has claimed the line.
         lgTxPwm(kChip, 12, 0, 0, 0, 0);
         return lgGpioFree(kChip, 12);
       },
       LG_OKAY},
      {"PWM: the line is open drain: a high output lets INT's pull-up decide",
       [] { lgTxPwm(kChip, kIntLine, 0, 0, 0, 0); },
       [] { return lgGpioWrite(kChip, kIntLine, 1) * 10 + lgGpioRead(kChip, kIntLine); }, 1},
      {"PWM: stop a running one", [] { lgTxPwm(kChip, 12, 1000, 50, 0, 0); },
       [] { return lgTxPwm(kChip, 12, 0, 0, 0, 0); }, LG_OKAY},
      {"PWM: stop twice", [] { lgTxPwm(kChip, 12, 1000, 50, 0, 0); },
       [] { return lgTxPwm(kChip, 12, 0, 0, 0, 0) * 1000 + lgTxPwm(kChip, 12, 0, 0, 0, 0); },
       LG_BAD_PWM_MICROS},
      {"PWM: a second setting on a running one is queued",
       [] { lgTxPwm(kChip, 12, 1000, 50, 0, 0); }, [] { return lgTxPwm(kChip, 12, 500, 50, 0, 0); },
       8},
      {"PWM: a waiting setting that runs for ever gives way to the next",
       [] {
         // The first setting runs and the second waits. Having 0 cycles, the waiting one is
         // replaced by the 250 Hz setting and not followed by it, so two places stay in use and
         // the room is 8.
         lgTxPwm(kChip, 12, 1000, 50, 0, 0);
         lgTxPwm(kChip, 12, 500, 50, 0, 0);
       },
       [] { return lgTxPwm(kChip, 12, 250, 50, 0, 0); }, 8},
      {"PWM: finite settings wait their turn",
       [] {
         // The waiting setting has 10 cycles and keeps its place. The running one, this one and
         // the new one take three places: 10 - 3 = 7.
         lgTxPwm(kChip, 12, 1000, 50, 0, 0);
         lgTxPwm(kChip, 12, 500, 50, 0, 10);
       },
       [] { return lgTxPwm(kChip, 12, 250, 50, 0, 0); }, 7},
      {"PWM: the queue holds ten",
       [] {
         // Each setting needs 1000 cycles of 1 ms, so no place becomes free while the row runs.
         for (int i = 0; i < 9; ++i) lgTxPwm(kChip, 12, 1000, 50, 0, 1000);
       },
       [] {
         return lgTxPwm(kChip, 12, 1000, 50, 0, 1000) * 1000 +
                lgTxPwm(kChip, 12, 1000, 50, 0, 1000);
       },
       LG_TX_QUEUE_FULL},
      {"PWM: a setting running for ever gives way to the queued one at its next cycle",
       [] {
         lgTxPwm(kChip, 12, 1000, 50, 0, 0);
         lgTxPwm(kChip, 12, 500, 50, 0, 10);
         // After 10 ms the endless setting has left the queue and the 500 Hz one, 10 cycles of 2
         // ms, is still running. Only two places are in use once the new setting is added, against
         // three in the row without a sleep.
         lguSleep(0.01);
       },
       [] { return lgTxPwm(kChip, 12, 250, 50, 0, 0); }, 8},
      {"PWM: stopping a finite one that has finished",
       [] {
         // Ends by itself after 5 ms, well within the sleep. A stop then gives the same answer as
         // on a line where no PWM was started.
         lgTxPwm(kChip, 12, 1000, 50, 0, 5);
         lguSleep(0.1);
       },
       [] { return lgTxPwm(kChip, 12, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
      {"PWM: the offset delays the first cycle",
       [] {
         // The first cycle is put off by 500000 us, so at 0.1 s the setting is still held and can
         // be stopped.
         lgTxPwm(kChip, 12, 1000, 50, 500000, 5);
         lguSleep(0.1);
       },
       [] { return lgTxPwm(kChip, 12, 0, 0, 0, 0); }, LG_OKAY},
      {"PWM: after the last finite one a new start",
       [] {
         // The five cycles are over after 5 ms and their place is free again, so the next start
         // answers 9 like a first one.
         lgTxPwm(kChip, 12, 1000, 50, 0, 5);
         lguSleep(0.1);
       },
       [] { return lgTxPwm(kChip, 12, 1000, 50, 0, 0); }, 9},

      // ---- lguSleep, lguTimestamp ----
      {"sleep: relative, in virtual time at once", kNothing,
       [] { return elapsed_ms([] { lguSleep(0.25); }); }, 250},
      {"sleep: 0 and negative times return at once", kNothing,
       [] {
         // Both sleeps share one measurement: the negative time must not move the clock either
         // way, and the answer is 0 only if neither counts.
         return elapsed_ms([] {
           lguSleep(0);
           lguSleep(-1);
         });
       },
       0},
      {"timestamp: CLOCK_REALTIME nanoseconds", kNothing,
       [] {
         const auto now = std::chrono::system_clock::now().time_since_epoch();
         const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
         // The timestamp is made signed before the subtraction, since it may lie on either side of
         // the system clock's reading.
         const auto diff = static_cast<int64_t>(lguTimestamp()) - ns;
         // One second of leeway either way covers the time between the two readings, while a clock
         // counted from start-up, or another unit, would be far outside it.
         return diff > -1'000'000'000 && diff < 1'000'000'000 ? 1 : 0;
       },
       1},
  };
  return table;
}

// Runs each row on a new board: reset with the row's scenario, open the five standing handles,
// install a capture, then set up, call and compare. No claim, queue or open handle is carried from
// one row to the next, so rows can be added or moved freely.
TEST(Conformance, EachCallAnswersAsLgpio) {
  for (const Row& row : rows()) {
    support::check_row(row.rule, [&] {
      // The scenario text is the common clock and chips, then the row's board statements, then its
      // timed ones. The pieces are joined as they stand, so a row's statements must end with a
      // newline. Chips 0 and 4 alone exist, which is why opening chip 1 fails in the table.
      lgpio_sim::reset({.scenario = std::string("clock virtual\nchips 0 4\n") +
                                    row.setup_statements + row.timeline,
                        .trace = false});
      // These opens must stay in this order, as each takes the next free number. A failed
      // assertion leaves the lambda, so a row does not run with handles other than those it names.
      ASSERT_EQ(lgGpiochipOpen(0), kChip);
      ASSERT_EQ(lgI2cOpen(1, 0x27, 0), kI2c);
      ASSERT_EQ(lgSpiOpen(0, 0, 1000000, 0), kSpi);
      ASSERT_EQ(lgGpiochipOpen(4), kOther);
      // Opens an address where nothing answers, and must still succeed: the rows on missing
      // devices need a valid handle.
      ASSERT_EQ(lgI2cOpen(1, 0x20, 0), kAbsent);
      // Lives on the stack of this lambda, while the board's thread holds a pointer to it through
      // the samples function. The reset below has to come before the end of this scope.
      Capture row_capture;
      capture = &row_capture;
      // Runs after the capture is in place, as set-ups that arm an alert pass it to lgpio.
      row.setup();
      EXPECT_EQ(row.call(), row.answer) << row.rule;
      lgpio_sim::reset();  // no call of the old board's thread outlives its capture
      // Cleared only after the reset has ended the calls, so the pointer does not outlast the
      // object it names.
      capture = nullptr;
    });
  }
}

// Fills the handle table and then tries one more open of each kind. The slots are shared by the
// kinds, so I2C handles alone can fill them, but the code returned when none is left differs
// between chip, I2C and SPI opens.
TEST(Conformance, HandleTablesHaveLgpiosSlotsAndCodesWhenFull) {
  struct Full {
    const char* rule;
    // The open that comes one too many. Its arguments are valid ones, so the full table is what
    // makes it fail.
    std::function<int()> open;
    int answer;
  };
  const Full cases[] = {
      {"chip open with every slot taken", [] { return lgGpiochipOpen(0); }, LG_NOT_ENOUGH_MEMORY},
      {"I2C open with every slot taken", [] { return lgI2cOpen(1, 0x27, 0); }, LG_NO_MEMORY},
      {"SPI open with every slot taken", [] { return lgSpiOpen(0, 0, 1000, 0); }, LG_NO_HANDLE},
  };
  for (const Full& c : cases) {
    support::check_row(c.rule, [&] {
      // A new board for each case, since the case before left its table full.
      lgpio_sim::reset({.scenario = "clock virtual\n", .trace = false});
      // Handles must come out as 0 to 1023 in order. The assertion stops the case at the first
      // wrong number, so the open under test runs only against a table that is really full.
      for (int h = 0; h < 1024; ++h) ASSERT_EQ(lgI2cOpen(1, 0x27, 0), h);
      EXPECT_EQ(c.open(), c.answer) << c.rule;
    });
  }
  // Drops the last case's board and its 1024 handles, so that a test that follows does not start
  // with a full table.
  lgpio_sim::reset();
}

// Compares lguErrorText with a list of codes and texts, then sweeps a range of codes to find texts
// the list does not have. A code that gains a text in the sweep's range must be added here as
// well, or the sweep fails.
TEST(Conformance, ErrorTextsAreLgpios) {
  struct Text {
    int code;
    const char* text;
  };
  // Every code of the board's table, as lgpio's lguErrorText words it:
  // those the board returns, and five that only lgpio does.
  const Text texts[] = {
      {LG_OKAY, "No error"},
      {LG_NO_HANDLE, "no handle available"},
      {LG_BAD_HANDLE, "unknown handle"},
      {LG_NOT_PERMITTED, "GPIO operation not permitted"},
      {LG_NO_MEMORY, "can not allocate temporary memory"},
      {LG_I2C_OPEN_FAILED, "can not open I2C device"},
      {LG_SPI_OPEN_FAILED, "can not open SPI device"},
      {LG_BAD_POINTER, "bad (NULL) pointer"},
      {LG_BAD_I2C_BUS, "bad I2C bus"},
      {LG_BAD_I2C_ADDR, "bad I2C address"},
      {LG_BAD_I2C_FLAGS, "bad I2C open flags"},
      {LG_BAD_I2C_PARAM, "bad I2C parameter"},
      {LG_I2C_WRITE_FAILED, "i2c write failed"},
      {LG_I2C_READ_FAILED, "i2c read failed"},
      {LG_BAD_SPI_COUNT, "bad SPI count"},
      {LG_SPI_XFER_FAILED, "spi xfer/read/write failed"},
      {LG_BAD_EVENT_REQUEST, "bad event request"},
      {LG_BAD_GPIO_NUMBER, "bad GPIO number"},
      {LG_BAD_READ, "bad GPIO read"},
      {LG_BAD_WRITE, "bad GPIO write"},
      {LG_CANNOT_OPEN_CHIP, "can not open gpiochip"},
      {LG_GPIO_BUSY, "GPIO busy"},
      {LG_GPIO_NOT_ALLOCATED, "GPIO not allocated"},
      {LG_NOT_A_GPIOCHIP, "not a gpiochip"},
      {LG_NOT_ENOUGH_MEMORY, "not enough memory"},
      {LG_UNEGPECTED_ERROR, "unexpected error"},
      {LG_BAD_PWM_MICROS, "bad PWM micros"},
      {LG_BAD_GPIOCHIP, "bad gpiochip"},
      {LG_TX_QUEUE_FULL, "TX queue full"},
      {LG_BAD_PWM_FREQ, "bad PWM frequency"},
      {LG_BAD_PWM_DUTY, "bad PWM dutycycle"},
      {LG_GPIO_NOT_AN_OUTPUT, "GPIO not set as an output"},
      // Codes of the calls past the program's own: serial, notify, groups,
      // the other I2C transfers, Tx and the internal settings.
      {LG_BAD_PATHNAME, "can not open pathname"},
      {LG_BAD_TX_TYPE, "bad tx type for GPIO and group"},
      {LG_SERIAL_OPEN_FAILED, "can not open serial device"},
      {LG_BAD_SERIAL_FLAGS, "bad serial open flags"},
      {LG_BAD_SERIAL_SPEED, "bad serial baud rate"},
      {LG_BAD_SERIAL_PARAM, "bad serial parameter"},
      {LG_SERIAL_READ_NO_DATA, "ser read no data available"},
      {LG_TOO_MANY_SEGS, "too many I2C transaction segments"},
      {LG_BAD_I2C_SEG, "an I2C transaction segment failed"},
      {LG_BAD_SMBUS_CMD, "SMBus command not supported by driver"},
      {LG_BAD_I2C_WLEN, "bad I2C write length"},
      {LG_BAD_I2C_RLEN, "bad I2C read length"},
      {LG_BAD_I2C_CMD, "bad I2C command"},
      {LG_BAD_GROUP_SIZE, "bad group size"},
      {LG_NOT_GROUP_LEADER, "GPIO not the group leader"},
      {LG_BAD_CONFIG_VALUE, "bad configuration value"},
      {LG_BAD_CONFIG_ID, "bad configuration id"},
      {LG_BAD_DEBOUNCE_MICS, "bad debounce microseconds"},
      {LG_BAD_WATCHDOG_MICS, "bad watchdog microseconds"},
      {LG_BAD_SERVO_FREQ, "bad servo frequency"},
      {LG_BAD_SERVO_WIDTH, "bad servo pulsewidth"},
      {LG_INVALID_GROUP_ALERT, "can not set a group to alert"},
      {-1000, "unknown error"},
      {1, "unknown error"},
  };
  // Compares the characters and not the pointers, and prints the code on a mismatch. The last two
  // entries, -1000 and 1, lie on either side of the range swept below and must give the fallback
  // text.
  for (const Text& t : texts) EXPECT_STREQ(lguErrorText(t.code), t.text) << t.code;
  // And no other code of lgpio's range has a text of its own here.
  for (int code = -200; code <= 0; ++code) {
    // Searches the list above, so the sweep needs no second list of codes to keep in step.
    const bool listed = std::any_of(std::begin(texts), std::end(texts),
                                    [code](const Text& t) { return t.code == code; });
    if (!listed) {
      // Reached for the gaps between the listed codes and for those down to -200. A text returned
      // here means that a code has a wording which the list leaves out.
      EXPECT_STREQ(lguErrorText(code), "unknown error") << code;
    }
  }
}

}  // namespace
