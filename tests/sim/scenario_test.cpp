// Scenario files: what they set up, and how a bad one is refused.
#include "sim/scenario/scenario.h"

#include <gtest/gtest.h>
#include <lgpio.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/files/message_text.h"
#include "tests/sim/death_test_dir.h"
#include "tests/support/check_row.h"

namespace {

using sim::parse_scenario;
using namespace std::string_view_literals;

// The message a bad text is refused with, or "accepted".
std::string refusal(std::string_view text) {
  // The text is parsed under the name "f", so the expected messages start with "f:" and the line
  // number. The message is copied into the returned string before the exception is destroyed.
  try {
    parse_scenario(text, "f");
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "accepted";
}

// Comments and empty lines are not statements, so this text leaves each setting checked here at
// its default.
TEST(Scenario, Defaults) {
  const sim::Scenario s = parse_scenario("# nothing but a comment\n\n", "empty");
  EXPECT_FALSE(s.virtual_time);
  EXPECT_EQ(s.chips.numbers(), std::vector<int>{0});
  EXPECT_TRUE(s.i2c_bus);
  EXPECT_FALSE(s.miss_wakeup);
  EXPECT_EQ(s.expander_address, 0x27);
  EXPECT_TRUE(s.held_lines.empty());
  EXPECT_TRUE(s.timeline.empty());
}

TEST(Scenario, AddressAndHeldLines) {
  const sim::Scenario s = parse_scenario("address 0x20\nheld 4 17\n", "s");
  EXPECT_EQ(s.expander_address, 0x20);
  EXPECT_EQ(s.held_lines, (std::vector<int>{4, 17}));
  // Addresses may be decimal or hex: 39 is 0x27.
  EXPECT_EQ(parse_scenario("address 39\n", "s").expander_address, 0x27);
  // A later 'none' clears the lines that an earlier statement gave.
  EXPECT_TRUE(parse_scenario("held 4\nheld none\n", "s").held_lines.empty());
  EXPECT_EQ(s.held_by, "?");  // the kernel's label of a request without one
  const sim::Scenario by = parse_scenario("held 4 by onewire@0\n", "s");
  EXPECT_EQ(by.held_lines, std::vector<int>{4});
  EXPECT_EQ(by.held_by, "onewire@0");
}

TEST(Scenario, WaveformLines) {
  EXPECT_EQ(parse_scenario("", "s").waveform_lines, 0U);
  // One bit for each GPIO number. The ones are 64 bits wide because a shift of a plain int by 53
  // would be undefined.
  EXPECT_EQ(parse_scenario("waveform-lines 0 12 53\n", "s").waveform_lines,
            (uint64_t{1} | uint64_t{1} << 12 | uint64_t{1} << 53));
  EXPECT_EQ(parse_scenario("waveform-lines 12\nwaveform-lines none\n", "s").waveform_lines, 0U);
}

// A count of 0 in the parsed scenario stands for failing for good, which is what leaving the count
// out gives. It cannot be written in the file: the table of faults below has '0' refused as out of
// range.
TEST(Scenario, GpioReadsFailForGoodOrForACount) {
  const sim::Scenario for_good = parse_scenario("gpio-read-fails 3\n", "s");
  EXPECT_EQ(for_good.failing_read, 3);
  EXPECT_EQ(for_good.failing_reads, 0);
  const sim::Scenario for_a_while = parse_scenario("gpio-read-fails 3 0x10\n", "s");
  EXPECT_EQ(for_a_while.failing_read, 3);
  EXPECT_EQ(for_a_while.failing_reads, 16);
}

// Each chip number's device, by label: what a scan of the chips finds.
std::string chips_shown(const sim::ChipLayout& layout) {
  std::string shown;
  // Goes from chip number to device index, then to the device's label, line count and kernel name.
  // Two numbers may lead to one device, so "chips 0 4" shows gpiochip0 under both 0 and 4. The
  // dereference relies on each listed number having a device.
  for (const int number : layout.numbers()) {
    const int device = *layout.device_of(number);
    shown += std::to_string(number) + ":" + layout.devices[device].label + "/" +
             std::to_string(layout.devices[device].lines) + "=" + layout.device_name(device) + " ";
  }
  return shown;
}

// The header chip is found by its label, not by its number: it is gpiochip4 in pi5-old and
// gpiochip15 in pi5-two-digit. In the custom row, 7->3 is a link, so number 7 shows chip 3's
// label, size and kernel name. A layout without a known header label, or with no chips, has no
// header.
TEST(Scenario, ChipLayouts) {
  const struct {
    const char* chips;
    const char* shown;
    const char* header;  // the header chip's kernel name
  } cases[] = {
      {"chips 0 4", "0:pinctrl-rp1/54=gpiochip0 4:pinctrl-rp1/54=gpiochip0 ", "gpiochip0"},
      {"chips pi4", "0:pinctrl-bcm2711/58=gpiochip0 1:raspberrypi-exp-gpio/8=gpiochip1 ",
       "gpiochip0"},
      {"chips pi5-old",
       "0:gpio-brcmstb@107d508500/32=gpiochip0 1:gpio-brcmstb@107d508520/4=gpiochip1 "
       "2:gpio-brcmstb@107d517c00/17=gpiochip2 3:gpio-brcmstb@107d517c20/6=gpiochip3 "
       "4:pinctrl-rp1/54=gpiochip4 ",
       "gpiochip4"},
      {"chips pi5-link",
       "0:pinctrl-rp1/54=gpiochip0 4:pinctrl-rp1/54=gpiochip0 "
       "10:gpio-brcmstb@107d508500/32=gpiochip10 11:gpio-brcmstb@107d508520/4=gpiochip11 "
       "12:gpio-brcmstb@107d517c00/17=gpiochip12 13:gpio-brcmstb@107d517c20/6=gpiochip13 ",
       "gpiochip0"},
      {"chips pi5-no-link",
       "0:pinctrl-rp1/54=gpiochip0 "
       "10:gpio-brcmstb@107d508500/32=gpiochip10 11:gpio-brcmstb@107d508520/4=gpiochip11 "
       "12:gpio-brcmstb@107d517c00/17=gpiochip12 13:gpio-brcmstb@107d517c20/6=gpiochip13 ",
       "gpiochip0"},
      {"chips pi5-two-digit",
       "11:gpio-brcmstb@107d508500/32=gpiochip11 12:gpio-brcmstb@107d508520/4=gpiochip12 "
       "13:gpio-brcmstb@107d517c00/17=gpiochip13 14:gpio-brcmstb@107d517c20/6=gpiochip14 "
       "15:pinctrl-rp1/54=gpiochip15 ",
       "gpiochip15"},
      {"chips 3=other:8 7->3 2=pinctrl-bcm2835:54",
       "3:other/8=gpiochip3 2:pinctrl-bcm2835/54=gpiochip2 7:other/8=gpiochip3 ", "gpiochip2"},
      {"chips 1=other:8", "1:other/8=gpiochip1 ", ""},
      {"chips none", "", ""},
  };
  for (const auto& c : cases) {
    const sim::ChipLayout layout = parse_scenario(c.chips, "f").chips;
    EXPECT_EQ(chips_shown(layout), c.shown) << c.chips;
    const std::optional<int> header = layout.header();
    // A layout without a header gives nullopt, which is compared as the empty name.
    EXPECT_EQ(header ? layout.device_name(*header) : "", c.header) << c.chips;
  }
}

// Line names as the device trees give them: the label, not the name,
// tells the header's chip.
TEST(Scenario, LineNames) {
  // The list of names may be shorter than the chip's lines, so a line past its end counts as
  // unnamed instead of being read out of bounds.
  const auto name = [](const char* chips, int number, int line) {
    const sim::ChipLayout layout = parse_scenario(chips, "f").chips;
    const auto& names = layout.devices[*layout.device_of(number)].line_names;
    return static_cast<size_t>(line) < names.size() ? names[line] : std::string();
  };
  EXPECT_EQ(name("chips pi5-no-link", 0, 4), "GPIO4");
  EXPECT_EQ(name("chips pi5-old", 4, 27), "GPIO27");
  EXPECT_EQ(name("chips pi5-old", 4, 28), "");
  EXPECT_EQ(name("chips pi4", 0, 4), "GPIO_GCLK");
  EXPECT_EQ(name("chips pi4", 0, 2), "SDA1");
  EXPECT_EQ(name("chips pi4", 1, 0), "");
  EXPECT_EQ(name("chips 0=x:8:A,,C", 0, 0), "A");
  EXPECT_EQ(name("chips 0=x:8:A,,C", 0, 1), "");
  EXPECT_EQ(name("chips 0=x:8:A,,C", 0, 2), "C");
  EXPECT_EQ(name("chips 0=x:8:A,,C", 0, 3), "");
}

// The timed statements are written out of order, at 2.5, 1, 1 and 3 seconds, to show that the
// timeline is sorted by time and that the two at 1 second keep their order in the file. A sort
// that is not stable could swap them.
TEST(Scenario, SetUpAndTimeline) {
  const sim::Scenario s = parse_scenario(
      "clock virtual\nchips 0 4\ni2c-bus off\nspi none\nmiss-wakeup\n"
      "at 2.5 p1 0xfe   # a switch\nat 1 p0.3 release\nat 1 during-read 1 p1.0 1\nat 3 end\n",
      "s");
  EXPECT_TRUE(s.virtual_time);
  EXPECT_EQ(s.chips.numbers(), (std::vector<int>{0, 4}));
  EXPECT_FALSE(s.i2c_bus);
  EXPECT_TRUE(s.spi_devices.empty());
  EXPECT_TRUE(s.miss_wakeup);
  EXPECT_TRUE(s.register_files.empty());
  const sim::Scenario files =
      parse_scenario("register-file 0x50 0x0f=0xa5 0=1 0x0f=7\nregister-file 0x03\n", "s");
  // Asserted, not merely expected, because the elements are indexed next.
  ASSERT_EQ(files.register_files.size(), 2U);
  EXPECT_EQ(files.register_files[0].address, 0x50);
  using Preset = std::vector<std::pair<uint8_t, uint8_t>>;
  // Presets are kept as pairs in the order written, with repeats: register 0x0f appears twice,
  // first with 0xa5 and then with 7. Collecting them in a map would lose that order and the first
  // value.
  EXPECT_EQ(files.register_files[0].preset, (Preset{{0x0f, 0xa5}, {0, 1}, {0x0f, 7}}));
  EXPECT_EQ(files.register_files[1].address, 0x03);
  EXPECT_TRUE(files.register_files[1].preset.empty());
  ASSERT_EQ(s.timeline.size(), 4U);
  // By time, file order among equal times.
  EXPECT_EQ(s.timeline[0].text, "p0.3 release");
  // The kept text is the command alone, without 'at', its time or a trailing comment.
  EXPECT_EQ(s.timeline[1].text, "during-read 1 p1.0 1");
  EXPECT_EQ(s.timeline[2].text, "p1 0xfe");
  // Times are held in whole nanoseconds, so 2.5 seconds is 2,500,000,000.
  EXPECT_EQ(s.timeline[2].at, 2'500'000'000);
  // std::get throws if the variant holds another command type, so a wrong parse fails the test
  // here.
  const auto& drive = std::get<sim::PinDrive>(s.timeline[2].command);
  EXPECT_EQ(drive.port, 1);
  // A port without a pin number drives all eight pins. With one, as in p1.0 below, the mask has
  // just that pin's bit, and a level of 1 is stored as that same bit.
  EXPECT_EQ(drive.mask, 0xff);
  EXPECT_EQ(drive.levels, 0xfe);
  const auto& during = std::get<sim::DuringRead>(s.timeline[1].command);
  EXPECT_EQ(during.reg, 1);
  EXPECT_EQ(during.drive.mask, 0x01);
  EXPECT_EQ(during.drive.levels, 0x01);
}

// The seed is the largest that 32 bits hold; the table of faults has the next number refused. The
// probability and the frequency are exact binary fractions, 0.25 and 0.5, so they can be compared
// for equality.
TEST(Scenario, FaultStimulus) {
  const sim::Scenario s = parse_scenario(
      "seed 4294967295\nat 1 fail-rate 0.25 writes\nat 2 chatter p0.7 0.5 3\nat 3 int stuck\n"
      "at 4 rss\nat 5 fail-rate 1\n",
      "s");
  EXPECT_EQ(s.seed, 4294967295U);
  EXPECT_EQ(parse_scenario("", "s").seed, 1U);
  ASSERT_EQ(s.timeline.size(), 5U);
  const auto& rate = std::get<sim::FailRate>(s.timeline[0].command);
  EXPECT_EQ(rate.probability, 0.25);
  EXPECT_EQ(rate.kind, sim::TransferKind::writes);
  const auto& chatter = std::get<sim::StartChatter>(s.timeline[1].command);
  EXPECT_EQ(chatter.port, 0);
  EXPECT_EQ(chatter.pin, 7);
  EXPECT_EQ(chatter.hz, 0.5);
  // The file gives the length in seconds; the command holds nanoseconds.
  EXPECT_EQ(chatter.length, 3 * sim::kSecond);
  EXPECT_EQ(std::get<sim::SetIntWiring>(s.timeline[2].command).wiring, sim::IntWiring::stuck);
  EXPECT_TRUE(std::holds_alternative<sim::ReportMemory>(s.timeline[3].command));
  // Without 'reads' or 'writes' the rate applies to both kinds of transfer.
  EXPECT_EQ(std::get<sim::FailRate>(s.timeline[4].command).kind, sim::TransferKind::any);
}

TEST(Scenario, FaultsAreRefusedWithTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"bogus", "f:1: unknown statement 'bogus'"},
      {"clock virtual\n\nclock fast", "f:3: 'clock' takes 'real' or 'virtual'"},
      {"at x p1 0", "f:1: time is not a number of seconds: 'x'"},
      {"at -1 p1 0", "f:1: time is not a number of seconds: '-1'"},
      {"at 1", "f:1: 'at' needs a time and a command"},
      {"at 1 p2 0", "f:1: unknown command 'p2'"},
      {"at 1 p1 256", "f:1: level out of range: '256' (0..255)"},
      {"at 1 p1.8 0", "f:1: pin out of range: '8' (0..7)"},
      {"at 1 p1.0 2", "f:1: level out of range: '2' (0..1)"},
      {"at 1 p1 0x1g", "f:1: level is not a number: '0x1g'"},
      {"at 1 wiring maybe", "f:1: wiring takes 'on' or 'off'"},
      {"at 1 fail 2 sideways", "f:1: 'fail' counts 'reads' or 'writes', not 'sideways'"},
      {"at 1 during-read 300 p1 0", "f:1: register out of range: '300' (0..7)"},
      {"at 1 during-read 0x99 p1 0", "f:1: register out of range: '0x99' (0..7)"},
      {"at 1 during-read 8 p1 0", "f:1: register out of range: '8' (0..7)"},
      {"at 1 end now", "f:1: 'end' takes nothing"},
      {"at 1 fail-rate 1.5", "f:1: probability out of range: '1.5' (0..1)"},
      {"at 1 fail-rate -0.1", "f:1: probability is not a number: '-0.1'"},
      {"at 1 fail-rate 0x1", "f:1: probability is not a number: '0x1'"},
      {"at 1 fail-rate", "f:1: 'fail-rate' takes a probability and 'reads' or 'writes'"},
      {"at 1 fail-rate 0.1 both", "f:1: 'fail-rate' counts 'reads' or 'writes', not 'both'"},
      {"at 1 int loose", "f:1: 'int' takes 'normal', 'stuck' or 'unwired'"},
      {"at 1 chatter p1.0 0.05 1", "f:1: frequency out of range: '0.05' (0.1..50000000)"},
      {"at 1 chatter p1.0 50000001 1", "f:1: frequency out of range: '50000001' (0.1..50000000)"},
      {"at 1 chatter p1.0 fast 1", "f:1: frequency is not a number: 'fast'"},
      {"at 1 chatter p2.0 10 1", "f:1: 'chatter' takes one pin such as p1.0, not 'p2.0'"},
      {"at 1 chatter p1 10 1", "f:1: 'chatter' takes one pin such as p1.0, not 'p1'"},
      {"at 1 chatter p1.8 10 1", "f:1: pin out of range: '8' (0..7)"},
      {"at 1 chatter p1.0 10 2e7", "f:1: time out of range: '2e7'"},
      {"at 1 chatter p1.0 10",
       "f:1: 'chatter' takes a pin, a frequency and a time: 'chatter p1.0 10000 0.1'"},
      {"at 1 rss now", "f:1: 'rss' takes nothing"},
      {"seed 4294967296", "f:1: seed out of range: '4294967296' (0..4294967295)"},
      {"seed", "f:1: 'seed' takes a number"},
      {"chips",
       "f:1: 'chips' takes chip numbers, a layout (pi3, pi4, pi5-old, pi5-link, pi5-no-link, "
       "pi5-two-digit, cm5-old, cm5-new) or 'none'"},
      {"chips 256", "f:1: chip out of range: '256' (0..255)"},
      {"chips pi6",
       "f:1: unknown chip layout 'pi6' (pi3, pi4, pi5-old, pi5-link, pi5-no-link, "
       "pi5-two-digit, cm5-old, cm5-new)"},
      {"chips pi4 0", "f:1: chip is not a number: 'pi4'"},
      {"chips 0 0", "f:1: chip 0 given twice"},
      {"chips 0 4->0 4", "f:1: chip 4 given twice"},
      {"chips 0 4->5", "f:1: chip 4 links to 5, which is no chip of its own"},
      {"chips 0 4->0 5->4", "f:1: chip 5 links to 4, which is no chip of its own"},
      {"chips 0=pinctrl-rp1", "f:1: a chip is N=LABEL:LINES[:NAMES], not 'pinctrl-rp1'"},
      {"chips 0=:54", "f:1: a chip's label has 1 to 31 characters: ''"},
      {"chips 0=a2345678901234567890123456789012:8",
       "f:1: a chip's label has 1 to 31 characters: 'a2345678901234567890123456789012'"},
      {"chips 0=pinctrl-rp1:0", "f:1: number of lines out of range: '0' (1..64)"},
      {"chips 0=pinctrl-rp1:65", "f:1: number of lines out of range: '65' (1..64)"},
      {"chips 0=pinctrl-rp1:x", "f:1: number of lines is not a number: 'x'"},
      {"chips 0=x:2:A,B,C", "f:1: more line names than the chip's 2 lines: 'x:2:A,B,C'"},
      {"chips 0=x:2:A:B", "f:1: a line name has at most 31 characters and no ':': 'A:B'"},
      {"chips 0=pinctrl-rp1:54 4=pinctrl-bcm2711:58",
       "f:1: two chips carry a label of the header's chip"},
      {"chips 0 1=pinctrl-bcm2835:54", "f:1: two chips carry a label of the header's chip"},
      {"at 1 power", "f:1: power takes 'on' or 'off'"},
      {"at 1 power up", "f:1: power takes 'on' or 'off'"},
      {"chips 0 4 0", "f:1: chip 0 given twice"},
      {"chips 4 4", "f:1: chip 4 given twice"},
      {"spi 0", "f:1: an SPI device is D.C, not '0'"},
      {"address 0x1f", "f:1: address out of range: '0x1f' (32..39)"},
      {"address 0x28", "f:1: address out of range: '0x28' (32..39)"},
      {"address", "f:1: 'address' takes one address, 0x20..0x27"},
      {"address 0x20 0x21", "f:1: 'address' takes one address, 0x20..0x27"},
      {"held", "f:1: 'held' takes line numbers and perhaps 'by CONSUMER', or 'none'"},
      {"held by w1", "f:1: 'held' takes line numbers and perhaps 'by CONSUMER', or 'none'"},
      {"held 4 by", "f:1: line is not a number: 'by'"},
      {"held 40\nchips 0=pinctrl-rp1:8", "f:1: held line 40 is past the header chip's 8 lines"},
      {"held 4 by a234567890123456789012345678901b",
       "f:1: a consumer has at most 31 characters, not 'a234567890123456789012345678901b'"},
      {"held 54", "f:1: line out of range: '54' (0..53)"},
      {"gpio-read-fails 2 0", "f:1: count out of range: '0' (1..1000000)"},
      {"gpio-read-fails 2 1000001", "f:1: count out of range: '1000001' (1..1000000)"},
      {"gpio-read-fails 2 -1", "f:1: count is not a number: '-1'"},
      {"gpio-read-fails 2 some", "f:1: count is not a number: 'some'"},
      {"gpio-read-fails 2 3 4",
       "f:1: 'gpio-read-fails' takes a count, and perhaps how many reads fail"},
      {"held GPIO4", "f:1: line is not a number: 'GPIO4'"},
      {"held 0 0 0", "f:1: line 0 given twice"},
      {"held 4 17 0x4 by w1", "f:1: line 4 given twice"},
      {"waveform-lines", "f:1: 'waveform-lines' takes line numbers, or 'none'"},
      {"waveform-lines 4", "f:1: GPIO 4 is always in the waveform file"},
      {"waveform-lines 12 0xc", "f:1: line 12 given twice"},
      {"waveform-lines 54", "f:1: line out of range: '54' (0..53)"},
      {"chips 0=pinctrl-rp1:28\nwaveform-lines 30",
       "f:2: a waveform line past the header chip's 28 lines"},
      {"at 1e-400 p1 0", "f:1: time too small: '1e-400'"},
      {"at 1 chatter p1.0 10 1e-999", "f:1: time too small: '1e-999'"},
      {"at 1 fail-rate 1e-400", "f:1: probability too small: '1e-400' (0..1)"},
      {"at 1e400 p1 0", "f:1: time out of range: '1e400'"},
      {"register-file",
       "f:1: 'register-file' takes an address, 0x03..0x77, and perhaps REG=VALUE ..."},
      {"register-file 0x78", "f:1: address out of range: '0x78' (3..119)"},
      {"register-file 0x50\nregister-file 0x50", "f:2: a register file at '0x50' twice"},
      {"register-file 0x50 0x51", "f:1: a register's start is REG=VALUE, not '0x51'"},
      {"register-file 0x50 0x100=1", "f:1: register out of range: '0x100' (0..255)"},
      {"register-file 0x50 1=256", "f:1: value out of range: '256' (0..255)"},
      {"register-file 0x27", "f:1: a register file at the expander's address"},
      {"register-file 0x21\naddress 0x21", "f:1: a register file at the expander's address"},
  };
  for (const auto& c : cases) {
    try {
      parse_scenario(c.text, "f");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument& error) {
      // Compares the characters; EXPECT_EQ on two C strings would compare their pointers.
      EXPECT_STREQ(error.what(), c.message) << c.text;
    }
  }
}

// Only printable ASCII, blanks and tabs make a statement, and numbers are
// digits: no sign, no blank or control byte that a C parser would skip, no
// hex float, inf or nan. Each message shows the bytes it quotes escaped.
TEST(Scenario, StrictBytesAndNumbers) {
  // The texts are string views because one holds a zero byte: its sv suffix keeps the bytes after
  // the zero, which a C string would cut off. Columns count bytes from 1, so the vertical tab
  // after "at " is in column 4. Of a two-byte UTF-8 character the first byte is the one reported.
  // A backslash is doubled when shown, so that it cannot be mistaken for the start of an escape.
  const struct {
    std::string_view text;
    const char* message;
  } cases[] = {
      {"at \v-5 p1 0xfe", "f:1: column 4: '\\x0b' is not printable ASCII"},
      {"at \f-1e300 p1 0", "f:1: column 4: '\\x0c' is not printable ASCII"},
      {"at 1 p1 0\0 0"sv, "f:1: column 10: '\\x00' is not printable ASCII"},
      {"at 1 p1\r0", "f:1: column 8: '\\x0d' is not printable ASCII"},
      {"at 0.05 unknown\033[2J\033]0;pwned\007", "f:1: column 16: '\\x1b' is not printable ASCII"},
      {"clock virtual\nat 1 p1 0 \xc2\xb5", "f:2: column 11: '\\xc2' is not printable ASCII"},
      {"at 0x1p-4 p1 0", "f:1: time is not a number of seconds: '0x1p-4'"},
      {"at inf p1 0", "f:1: time is not a number of seconds: 'inf'"},
      {"at nan p1 0", "f:1: time is not a number of seconds: 'nan'"},
      {"at +1 p1 0", "f:1: time is not a number of seconds: '+1'"},
      {"at . p1 0", "f:1: time is not a number of seconds: '.'"},
      {"at 1e p1 0", "f:1: time is not a number of seconds: '1e'"},
      {"at 1.5.2 p1 0", "f:1: time is not a number of seconds: '1.5.2'"},
      {"at 1e400 p1 0", "f:1: time out of range: '1e400'"},
      {"at 1 p1 +5", "f:1: level is not a number: '+5'"},
      {"at 1 p1 -0", "f:1: level is not a number: '-0'"},
      {"at 1 p1 0x", "f:1: level is not a number: '0x'"},
      {"at 1 p1 0x-1", "f:1: level is not a number: '0x-1'"},
      {"at 1 p1 1e2", "f:1: level is not a number: '1e2'"},
      {"at 1 fail-rate .5e", "f:1: probability is not a number: '.5e'"},
      {"at 1 fail-rate nan", "f:1: probability is not a number: 'nan'"},
      {"at 1 chatter p1.0 1e999 1", "f:1: frequency out of range: '1e999' (0.1..50000000)"},
      {"seed 99999999999999999999",
       "f:1: seed out of range: '99999999999999999999' (0..4294967295)"},
      {"at 1 p\\1 0", "f:1: unknown command 'p\\\\1'"},
  };
  // The label is escaped as well, so that a failing row prints no raw control bytes to the
  // terminal.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << sim::escaped(c.text);
}

TEST(Scenario, PlainDecimalTimesAndLineEnds) {
  // A point may lack digits on one side, and an exponent may use either case. Leading zeros do not
  // mean octal: 007 is 7 seconds. 0.000000001 is one nanosecond, the smallest step the timeline
  // can hold.
  const struct {
    const char* time;
    sim::Nanos at;
  } cases[] = {
      {".5", 500'000'000},        {"5.", 5 * sim::kSecond}, {"1e-3", 1'000'000},
      {"2E1", 20 * sim::kSecond}, {"0.000000001", 1},       {"007", 7 * sim::kSecond},
  };
  for (const auto& c : cases) {
    // An ASSERT inside the lambda returns from the lambda only, so a bad row does not end the loop
    // by itself.
    support::check_row(c.time, [&] {
      // The carriage return is accepted here because it ends the line, and it is not part of the
      // command's text; in the middle of a line, as in the test above, it is refused.
      const sim::Scenario s = parse_scenario(std::string("at ") + c.time + " p1 0\r\n", "f");
      ASSERT_EQ(s.timeline.size(), 1U) << c.time;
      EXPECT_EQ(s.timeline[0].at, c.at) << c.time;
      EXPECT_EQ(s.timeline[0].text, "p1 0") << c.time;
    });
  }
  // A comment is never shown, so it may hold any byte.
  EXPECT_EQ(parse_scenario("at 1 p1 0 # \x1b\xff\t\n", "f").timeline.size(), 1U);
}

// What a message quotes is cut to a readable length and says so: a 10 MB
// word gives a short line, and a huge statement costs no memory past a
// bounded number of words, nor a banner past a bounded number of chips.
TEST(Scenario, MessagesAndStatementsAreBounded) {
  // 10 << 20 is 10,485,760 bytes, the length that the message must still state after cutting the
  // word.
  const std::string word(10 << 20, 'A');
  const std::string cut = "'" + std::string(sim::kShownBytes, 'A') + "...' (10485760 bytes, cut)";
  EXPECT_EQ(refusal("at 1 " + word + " 0"), "f:1: unknown command " + cut);
  EXPECT_EQ(refusal("at 1 p1 " + word), "f:1: level is not a number: " + cut);
  // Cut before it is escaped: 40 backslashes shown as 80.
  EXPECT_EQ(refusal("at 1 p1 " + std::string(100, '\\')),
            "f:1: level is not a number: '" + std::string(2 * sim::kShownBytes, '\\') +
                "...' (100 bytes, cut)");
  // A word of exactly the limit is shown whole, with no mark of a cut.
  EXPECT_EQ(sim::shown(std::string(sim::kShownBytes, 'b')),
            "'" + std::string(sim::kShownBytes, 'b') + "'");
  try {
    // The same cut applies to a command parsed alone, but the message has no file name or line in
    // front.
    sim::parse_command("p1 " + word);
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), "level is not a number: " + cut);
  }

  std::string zeros = "chips";
  // About 7.3 million words in some 14.7 million bytes, which is still under the size limit of a
  // scenario file, so only the limit on words can stop it. The words are all the same chip, yet
  // the refusal is about their number: the count is checked before the repeat is found.
  for (int i = 0; i < 7 << 20; ++i) zeros += " 0";
  EXPECT_EQ(refusal(zeros), "f:1: more than 1024 words in a statement");
  std::string many = "chips";
  // Chips 0 to 32 are 33, one more than allowed.
  for (int chip = 0; chip < 33; ++chip) {
    many += ' ';
    many += std::to_string(chip);
  }
  EXPECT_EQ(refusal(many), "f:1: more than 32 chips");
  // Cuts the last word, " 32", which leaves chips 0 to 31: exactly the limit, and accepted.
  many.resize(many.rfind(' '));
  EXPECT_EQ(parse_scenario(many, "f").chips.nodes.size(), 32U);
}

TEST(Scenario, EscapedShowsEveryByteItCannotPrint) {
  // A tab may stand in a statement but is still escaped when shown. The tilde, 0x7e, is the last
  // printable character, and the next byte, 0x7f, is escaped below.
  EXPECT_EQ(sim::escaped("p1 0xfe\t~"), "p1 0xfe\\x09~");
  EXPECT_EQ(sim::escaped("\x1b[2J\\"), "\\x1b[2J\\\\");
  // The suffix keeps the leading zero byte, without which the text would be empty. Bytes from 0x80
  // up must come out as two hex digits even where char is signed and they are negative.
  EXPECT_EQ(sim::escaped("\0\x7f\x80\xff"sv), "\\x00\\x7f\\x80\\xff");
}

// A command here has neither 'at' nor a time, but a trailing comment is dropped as in a file.
TEST(Scenario, ACommandAloneAsTheControlFifoTakesIt) {
  const auto drive = std::get<sim::PinDrive>(sim::parse_command("p1.3 release  # a comment"));
  EXPECT_EQ(drive.port, 1);
  EXPECT_EQ(drive.mask, 0x08);
  // A release keeps the mask, 1 << 3 for pin 3, and has no levels at all, which sets it apart from
  // driving the pin to 0.
  EXPECT_FALSE(drive.levels.has_value());
  EXPECT_FALSE(std::get<sim::SetWiring>(sim::parse_command("wiring off")).connected);
  EXPECT_TRUE(std::get<sim::SetI2cBus>(sim::parse_command("i2c-bus on")).present);
  // The timed release holds its lines as a 64-bit set, unlike the scenario's list of held lines;
  // 53, the highest line accepted, needs bit 53.
  EXPECT_EQ(std::get<sim::ReleaseHeld>(sim::parse_command("held 4 53 release")).lines,
            (uint64_t{1} << 4) | (uint64_t{1} << 53));
  // These messages carry no file name or line. 'at' belongs to the scenario file and is an unknown
  // command here. What follows the register of 'during-read' is parsed as a pin command, so
  // leaving it out gives the pin command's message. Blank text is an error, although a blank line
  // in a file is not.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"bogus", "unknown command 'bogus'"},
      {"at 1 p1 0", "unknown command 'at'"},
      {"p1", "a pin command takes a pin and a level: 'p1 0xfe'"},
      {"during-read 1", "a pin command takes a pin and a level: 'p1 0xfe'"},
      {"  ", "no command"},
      {"p1 0\x1b]0;pwned\x07", "column 5: '\\x1b' is not printable ASCII"},
      {"during-read 0x99 p1 0", "register out of range: '0x99' (0..7)"},
      {"i2c-bus", "'i2c-bus' takes 'on' or 'off'"},
      {"held 4", "a timed 'held' takes line numbers and 'release': 'held 4 release'"},
      {"held release", "a timed 'held' takes line numbers and 'release': 'held 4 release'"},
      {"held 54 release", "line out of range: '54' (0..53)"},
  };
  for (const auto& c : cases) {
    try {
      sim::parse_command(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message) << c.text;
    }
  }
}

TEST(Scenario, ABadFileStopsTheProcessBeforeAnythingRuns) {
  // The threadsafe style runs the test program anew for the child instead of going on from a bare
  // fork, which matters once a process has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DeathTestDir dir;
  const std::string path = dir.file("bad_scenario.txt");
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the child reads it.
  std::ofstream(path) << "clock virtual\nat 1 p1 300\n";
  // The variable is set inside the statement, so only the child sees it and the other tests keep
  // their environment. Opening a chip is what makes the scenario load. The pattern is searched for
  // in the child's standard error, so it can leave out the directory, and its parentheses are
  // escaped because it is a regular expression.
  EXPECT_EXIT(
      {
        setenv("LGPIO_SIM_SCENARIO", path.c_str(), 1);
        lgGpiochipOpen(0);
      },
      testing::ExitedWithCode(2), "bad_scenario.txt:2: level out of range: '300' \\(0..255\\)");
}

}  // namespace
