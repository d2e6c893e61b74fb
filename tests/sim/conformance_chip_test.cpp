// lgpio's answers for chips: open and close, the chip's and its lines' information, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <string>
#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

TEST(ChipConformance, EachCallAnswersAsLgpio) {
  check(std::vector<Row>{
      // ---- lgGpiochipOpen, lgGpiochipClose ----
      {"open: a chip that exists gives the lowest free handle", kNothing,
       [] { return lgGpiochipOpen(0); }, kNextFree},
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
         // Both handles lead to the same header chip, so the claim through kOther would be
         // answered LG_GPIO_BUSY if the close had left the line taken.
         lgGpiochipClose(kChip);
         return lgGpioClaimInput(kOther, 0, kLine);
       },
       LG_OKAY},

      // ---- lgGpioGetChipInfo, lgGpioGetLineInfo (GPIO_GET_CHIPINFO_IOCTL,
      // GPIO_V2_GET_LINEINFO_IOCTL) ----
      {"chip info: a closed handle", [] { lgGpiochipClose(kChip); },
       [] {
         lgChipInfo_t info{};
         return lgGpioGetChipInfo(kChip, &info);
       },
       LG_BAD_HANDLE},
      {"chip info: a handle of another kind (I2C)", kNothing,
       [] {
         lgChipInfo_t info{};
         // Handle 1 is open, but as an I2C device: a handle must be of the right kind as well as
         // in use.
         return lgGpioGetChipInfo(kI2c, &info);
       },
       LG_BAD_HANDLE},
      {"line info: a line past the chip's", kNothing,
       [] {
         lgLineInfo_t info{};
         // The chip has 54 lines, numbered 0 to 53, so 54 is the first number past the end.
         return lgGpioGetLineInfo(kChip, 54, &info);
       },
       LG_BAD_GPIO_NUMBER},
      {"line info: a negative line (compared unsigned)", kNothing,
       [] {
         lgLineInfo_t info{};
         // As an unsigned number -1 becomes 4294967295, so the one upper bound refuses negative
         // lines too.
         return lgGpioGetLineInfo(kChip, -1, &info);
       },
       LG_BAD_GPIO_NUMBER},
      {"line info: the handle before the line", kNothing,
       [] {
         lgLineInfo_t info{};
         // Both arguments are bad, so the answer shows which is checked first.
         return lgGpioGetLineInfo(-1, 99, &info);
       },
       LG_BAD_HANDLE},
      {"line info: an output, open drain",
       [] { lgGpioClaimOutput(kChip, LG_SET_OPEN_DRAIN, kLine, 1); },
       [] {
         lgLineInfo_t info{};
         lgGpioGetLineInfo(kChip, kLine, &info);
         // The flags are compared whole, so a bit too many fails the row as surely as a missing
         // one. The bit beside the named flags goes with the kind of claim: 512 for this output,
         // 1024 for the alert in the next row, 256 for the input in the table below.
         return static_cast<int>(info.lFlags);
       },
       LG_GPIO_IS_KERNEL | LG_GPIO_IS_OUTPUT | LG_GPIO_IS_OPEN_DRAIN | 512},
      {"line info: an active-low alert on rising edges",
       [] { lgGpioClaimAlert(kChip, LG_SET_ACTIVE_LOW, LG_RISING_EDGE, kIntLine, -1); },
       [] {
         lgLineInfo_t info{};
         lgGpioGetLineInfo(kChip, kIntLine, &info);
         // The claim's flags and its edges argument both come back in this one field: active low
         // from the first, the rising edge from the second.
         return static_cast<int>(info.lFlags);
       },
       LG_GPIO_IS_KERNEL | LG_GPIO_IS_ACTIVE_LOW | LG_GPIO_IS_INPUT | LG_GPIO_IS_RISING_EDGE |
           1024},
  });
}

// The rules with more than one field to answer, one expectation a field.
TEST(ChipConformance, EachFieldAnswersAsLgpio) {
  check(std::vector<FieldsRow>{
      {"open: the same chip again gives another handle", kNothing,
       [] {
         EXPECT_EQ(lgGpiochipOpen(0), kNextFree);
         // Opening does not share handles: with 0 to 4 taken by the row's board, the two opens
         // give 5 and 6, and each needs its own close.
         EXPECT_EQ(lgGpiochipOpen(0), kNextFree + 1);
       }},
      {"chip info: lines, the kernel's name and the driver's label", kNothing,
       [] {
         lgChipInfo_t info{};
         EXPECT_EQ(lgGpioGetChipInfo(kChip, &info), LG_OKAY);
         EXPECT_EQ(info.lines, 54U);
         EXPECT_STREQ(info.name, "gpiochip0");
         EXPECT_STREQ(info.label, "pinctrl-rp1");
       }},
      {"chip info: through a link, the device's own name", kNothing,
       [] {
         lgChipInfo_t info{};
         EXPECT_EQ(lgGpioGetChipInfo(kOther, &info), LG_OKAY);
         // kOther was opened as chip 4, yet the name says gpiochip0. A chip's number cannot be
         // worked out from the name it reports.
         EXPECT_STREQ(info.name, "gpiochip0");
       }},
      {"line info: a free line, its name, an input without user", kNothing,
       [] {
         lgLineInfo_t info{};
         EXPECT_EQ(lgGpioGetLineInfo(kChip, kIntLine, &info), LG_OKAY);
         EXPECT_EQ(info.offset, 4U);
         // The whole field is compared, so this also shows that LG_GPIO_IS_KERNEL is clear while
         // nobody holds the line.
         EXPECT_EQ(info.lFlags, static_cast<uint32_t>(LG_GPIO_IS_INPUT));
         EXPECT_STREQ(info.name, "GPIO4");
         EXPECT_STREQ(info.user, "");
       }},
      {"line info: a pulled-up input, lgpio's claim bit for its own handle",
       [] { lgGpioClaimInput(kChip, LG_SET_PULL_UP, kLine); },
       [] {
         lgLineInfo_t own{};
         lgLineInfo_t other{};
         EXPECT_EQ(lgGpioGetLineInfo(kChip, kLine, &own), LG_OKAY);
         EXPECT_EQ(lgGpioGetLineInfo(kOther, kLine, &other), LG_OKAY);
         const uint32_t kernel = LG_GPIO_IS_KERNEL | LG_GPIO_IS_PULL_UP | LG_GPIO_IS_INPUT;
         // The line was claimed through kChip only. Both handles see the same kernel flags, but
         // the extra 256 shows just on the handle that made the claim, so a program must not
         // compare flags across handles without masking it.
         EXPECT_EQ(own.lFlags, kernel | 256);
         EXPECT_EQ(other.lFlags, kernel);
         // The user is the consumer's name given with the request; the free line above has an
         // empty one.
         EXPECT_STREQ(own.user, "lg");
       }},
      {"line info: a freed line keeps none of its request's flags",
       [] {
         // Two flags are set so that either one, if it outlived the free, would show in the
         // comparison below.
         lgGpioClaimInput(kChip, LG_SET_PULL_DOWN | LG_SET_ACTIVE_LOW, kLine);
         lgGpioFree(kChip, kLine);
       },
       [] {
         lgLineInfo_t info{};
         EXPECT_EQ(lgGpioGetLineInfo(kChip, kLine, &info), LG_OKAY);
         // Only the input bit is left: the bias, active low and used bits all went with the
         // request.
         EXPECT_EQ(info.lFlags, static_cast<uint32_t>(LG_GPIO_IS_INPUT));
         EXPECT_STREQ(info.user, "");
       }},
  });
}

}  // namespace
}  // namespace conformance
