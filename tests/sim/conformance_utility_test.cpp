// lgpio's answers for the utility functions (sleep, timestamp, error
// texts) and for full handle tables, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>
#include <lgpio_sim.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/sim/conformance.h"
#include "tests/support/check_row.h"

namespace conformance {
namespace {

// Checks what the lgpio calls return at their edges, on a simulated board. Sleep, timestamp and
// failed-call rules are table rows handed to check, which runs each row's lambda against its
// expected value. The full-table test instead resets the board itself before each case, because it
// has to count handles from 0. Error texts are looked up from the code a call really returned, and
// a last test covers codes that no call here gives.
TEST(UtilityConformance, EachCallAnswersAsLgpio) {
  check(std::vector<Row>{
      // ---- lguSleep, lguTimestamp ----
      {"sleep: relative, in virtual time at once", kNothing,
       [] { return elapsed_ms([] { lguSleep(0.25); }); }, 250},
      {"sleep: 0 and negative times return at once", kNothing,
       [] {
         return elapsed_ms([] {
           lguSleep(0);
           lguSleep(-1);
         });
       },
       0},
      {"timestamp: CLOCK_REALTIME nanoseconds", kNothing,
       [] {
         // The system clock is read first, so the difference is normally a small positive number.
         // A second either way is allowed, which still catches a wrong unit or a clock counted
         // from boot.
         const auto now = std::chrono::system_clock::now().time_since_epoch();
         const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
         const auto diff = static_cast<int64_t>(lguTimestamp()) - ns;
         return diff > -1'000'000'000 && diff < 1'000'000'000 ? 1 : 0;
       },
       1},
  });
}

// I2C opens alone fill the table, and the chip and SPI opens must then fail as well. Each kind of
// open reports the same shortage with its own code, so one expected code would not do for all
// three.
TEST(UtilityConformance, HandleTablesHaveLgpiosSlotsAndCodesWhenFull) {
  struct Full {
    const char* rule;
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
      // Each case needs an empty table: handles left by the case before would make the first open
      // below return something other than 0.
      lgpio_sim::reset({.scenario = "clock virtual\n", .trace = false});
      // The same bus and address may be opened repeatedly, each open taking the next free slot.
      // The handles run from 0 to 1023, so the open under test is the 1025th. A failed ASSERT
      // leaves only this lambda, not the loop over the cases.
      for (int h = 0; h < 1024; ++h) ASSERT_EQ(lgI2cOpen(1, 0x27, 0), h);
      EXPECT_EQ(c.open(), c.answer) << c.rule;
    });
  }
  // The last case ends with 1024 handles open and a virtual clock, which later tests in this
  // process must not inherit.
  lgpio_sim::reset();
}

// What the program and the check print of a failed call: lguErrorText of
// the code the call gave, in lgpio's words. Each row makes the call fail
// as the board fails it for them.
TEST(UtilityConformance, AFailedCallsCodeHasLgpiosText) {
  struct Failure {
    const char* rule;
    const char* setup_statements;
    std::function<int()> call;
    int code;
    const char* text;
  };
  const Failure failures[] = {
      {"the chip open of a missing chip", "", [] { return lgGpiochipOpen(1); },
       LG_CANNOT_OPEN_CHIP, "can not open gpiochip"},
      {"the I2C open of a missing bus", "", [] { return lgI2cOpen(0, 0x27, 0); }, LG_BAD_I2C_BUS,
       "bad I2C bus"},
      {"a register read nothing answers", "", [] { return lgI2cReadByteData(kAbsent, 6); },
       LG_I2C_READ_FAILED, "i2c read failed"},
      {"a register write nothing answers", "", [] { return lgI2cWriteByteData(kAbsent, 2, 0); },
       LG_I2C_WRITE_FAILED, "i2c write failed"},
      {"a read of a closed chip handle",
       "",
       [] {
         // The handle has to be valid until here, so that the read fails for being closed and not
         // for never having been opened.
         lgGpiochipClose(kChip);
         return lgGpioRead(kChip, kIntLine);
       },
       LG_BAD_HANDLE, "unknown handle"},
      {"GPIO 4's claim, held by another consumer", "held 4\n",
       [] { return lgGpioClaimInput(kChip, LG_SET_PULL_UP, kIntLine); }, LG_GPIO_BUSY,
       "GPIO busy"},
      {"GPIO 4's alert claim, held by another consumer", "held 4\n",
       [] { return lgGpioClaimAlert(kChip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, kIntLine, -1); },
       LG_BAD_EVENT_REQUEST, "bad event request"},
      // Calls past the program's own.
      {"a serial open: no serial device", "", [] { return lgSerialOpen("/dev/ttyS0", 9600, 0); },
       LG_SERIAL_OPEN_FAILED, "can not open serial device"},
      {"a notification open: no pipe", "", [] { return lgNotifyOpen(); }, LG_BAD_PATHNAME,
       "can not open pathname"},
      {"a group read by a line behind its leader", "",
       [] {
         const int lines[2] = {22, 23};
         const int levels[2] = {0, 0};
         lgGroupClaimOutput(kChip, 0, 2, lines, levels);
         return lgGroupRead(kChip, 23, nullptr);
       },
       LG_NOT_GROUP_LEADER, "GPIO not the group leader"},
      {"a servo below 40 Hz", "", [] { return lgTxServo(kChip, kLine, 1500, 30, 0, 0); },
       LG_BAD_SERVO_FREQ, "bad servo frequency"},
      {"an internal setting lgpio lacks", "", [] { return lguSetInternal(7, 0); },
       LG_BAD_CONFIG_ID, "bad configuration id"},
  };
  std::vector<FieldsRow> rows;
  for (const Failure& f : failures) {
    // The lambda keeps a reference to its element of failures, so that array must outlive the
    // rows; both live until the test ends.
    rows.push_back({f.rule, kNothing,
                    [&f] {
                      // The call runs once and its own result goes to lguErrorText, so the text is
                      // checked for what the caller really gets, not for the code the row expects.
                      const int code = f.call();
                      EXPECT_EQ(code, f.code);
                      EXPECT_STREQ(lguErrorText(code), f.text);
                    },
                    "", f.setup_statements});
  }
  check(rows);
}

// Codes outside lgpio's table, past its last and above its first, and the
// ends of the range: lgpio's one text for them.
TEST(UtilityConformance, CodesOutsideLgpiosTableAreUnknown) {
  // The first value lies just below the table's lowest code and 1 just above its highest, LG_OKAY.
  // INT_MIN is the hard one: its negation does not fit in an int, so a lookup that negates the
  // code before checking the range would go wrong on it.
  for (const int code : {LG_INVALID_GROUP_ALERT - 1, -1000, INT_MIN, 1, 255, INT_MAX}) {
    EXPECT_STREQ(lguErrorText(code), "unknown error") << code;
  }
  EXPECT_STREQ(lguErrorText(LG_OKAY), "No error");
}

}  // namespace
}  // namespace conformance
