// cat9555-check on the simulated board: the healthy board passes, each
// fault gives its line and exit status 1, and after every run the
// expander's registers are as they were before it (replayed from the
// board's trace).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/check/trace_checks.h"
#include "tests/support/check_row.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"

namespace {

// The machine the check looks at: /proc/cpuinfo with the model's line,
// the device nodes given, and files (the boot configuration, sysfs, a
// systemctl) and symbolic links, under a directory of the test's own.
struct Host {
  // Goes into the Model line of the made-up /proc/cpuinfo. The program's own probe looks for "Pi
  // 5" there: "Raspberry Pi 5 Model B" holds it and leads to gpiochip4, while "Raspberry Pi
  // Compute Module 5" does not and leads to gpiochip0. run_check starts every scenario with a Pi
  // 4's chips, so a Host with another model needs a chips line of its own in the scenario to
  // match.
  std::string model = "Raspberry Pi 4 Model B Rev 1.5";
  // Names under dev/, made as empty regular files and not as device nodes. They decide how a
  // failed open is explained: with gpiochip0 listed the check says the node is there to this user,
  // without it that this kernel has none. Whether an open works is set by the scenario, not by
  // these files.
  std::vector<std::string> dev_nodes = {};
  // The contents may hold NUL bytes. The bus clock is such a file: its four bytes 00 06 1a 80 are
  // 0x00061a80, or 400000, shown as 400 kHz. A row builds it as std::string(text, 4), since a
  // plain literal would end at its first byte. A path with "systemctl" in it is also made
  // executable by run_check.
  std::map<std::string, std::string> files = {};  // path under the root: contents
  // The target is stored as written and need not exist. The driver link of 1-0027 leads to
  // sys/bus/i2c/drivers/pca953x, which no row makes, so the driver's name in the expected line can
  // come only from the link's text.
  std::map<std::string, std::string> links = {};  // path under the root: target
};

// ASSERT_EQ needs a function that returns void, and it leaves this function alone: the caller goes
// on after a failure, which is still recorded against the test. A directory that already exists
// counts as a failure too (EEXIST), so callers that may meet one look first, as make_parents does.
void make_dir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path; }

// Every directory on the way to path (relative to dir) made.
void make_parents(const support::TempDir& dir, const std::string& path) {
  // Each slash ends one parent, so the part after the last slash is left for the caller to make.
  // For "bin/systemctl" the one slash at 3 gives "bin"; for "boot/firmware/config.txt" the slashes
  // at 4 and 13 give "boot", then "boot/firmware". Going from left to right matters, since mkdir
  // makes one level at a time.
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string parent = dir.file(path.substr(0, slash));
    // Files and links of one Host share parents: the driver link lies beside the name file in
    // 1-0027, whose directories are there by then. Without this look, make_dir would fail on the
    // second of them.
    struct stat st {};
    if (stat(parent.c_str(), &st) != 0) make_dir(parent);
  }
}

// A systemctl that answers is-active with the status (after a sleep of
// that many seconds).
std::string fake_systemctl(int status, int sleep_s = 0) {
  // The script ignores its arguments and answers with its exit status alone: 0 stands for active
  // and 3 for inactive, as systemctl is-active has it. fake_systemctl(0, 60) gives "sleep 60" and
  // then "exit 0". Had the check waited for it to end, it would have taken the service for active
  // and written nothing, so the healthy output expected of that row shows that the wait was given
  // up.
  return "#!/bin/sh\n" + (sleep_s > 0 ? "sleep " + std::to_string(sleep_s) + "\n" : "") + "exit " +
         std::to_string(status) + "\n";
}

// Every call builds a fresh root and starts a fresh board, so no row sees what another left
// behind. The root is a local object and must outlive the program that reads it, which is why the
// run is completed in here and its result returned.
support::Run run_check(const std::string& scenario, const Host& host = Host()) {
  const support::TempDir root("check-root");
  // proc and dev are made first and for every host, because the next lines write straight into
  // them without make_parents. A Host file placed under either finds the directory there and
  // make_parents passes over it.
  make_dir(root.file("proc"));
  make_dir(root.file("dev"));
  root.write("proc/cpuinfo", "processor\t: 0\n\nModel\t\t: " + host.model + "\n");
  for (const std::string& node : host.dev_nodes) root.write("dev/" + node, "");
  for (const auto& [path, text] : host.files) {
    make_parents(root, path);
    const std::string written = root.write(path, text);
    if (path.find("systemctl") != std::string::npos) chmod(written.c_str(), 0700);
  }
  // Links come after the files, so a link whose path a file already took fails with EEXIST.
  // EXPECT_EQ is used since this function returns a value, which rules out the ASSERT forms; the
  // run still goes ahead after a failure here.
  for (const auto& [path, target] : host.links) {
    make_parents(root, path);
    EXPECT_EQ(symlink(target.c_str(), root.file(path).c_str()), 0) << path;
  }
  // The scenario is the two default lines followed by the row's own, in that order, so a row's
  // chips line comes after "chips pi4" and replaces it. The virtual clock is likewise part of
  // every row, and times such as "at 0.001" in a scenario are counted on it.
  support::Options options;
  // A Pi 4's chips, unless the case gives others.
  options.scenario = "clock virtual\nchips pi4\n" + scenario;
  options.program = CAT9555_CHECK_PROGRAM;
  // The check looks for its files under this directory in place of the real root, which keeps the
  // result free of the machine that runs the test. The lines it prints still name the plain paths,
  // such as /boot/firmware/config.txt, so the expected texts need not know the temporary
  // directory.
  options.env = {{"CAT9555_CHECK_ROOT", root.path()}};
  return support::run(options);
}

// The expander's registers 2..7 after the run: its power-on values with
// every write that the board acknowledged.
std::array<int, 8> registers_after(const support::Run& run) {
  // Entries 0 and 1 are the input registers, which have no stored value to follow. They hold -1,
  // which no byte equals, so an acknowledged write to either would show up as a difference from
  // kPowerOn. The replay knows of no reset: a register keeps its last acknowledged write even
  // where the scenario cuts the expander's power in between.
  std::array<int, 8> regs = {-1, -1, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff};
  for (const support::TraceLine& line : run.trace) {
    // The result is null for a trace line that is not this call, so reads, GPIO calls and the
    // board's own events are passed over. Just lgI2cWriteByteData counts here; a register written
    // through another lgpio call would not be replayed.
    const support::trace::Call* write = line.call("lgI2cWriteByteData");
    if (write == nullptr) continue;
    // A malformed line fails the test through these two expectations, but the loop goes on, so the
    // condition below checks the size again before it touches arg(2). The arguments are the
    // handle, the register and the value. An absent result compares unequal to 0 and so counts as
    // not acknowledged, like a negative error code.
    EXPECT_EQ(write->args.size(), 3U) << line.event;
    EXPECT_TRUE(write->result.has_value()) << line.event;
    if (write->args.size() == 3 && write->result == 0) {
      // at() throws for a register above 7, or for a negative one made huge by the cast, where
      // plain indexing would write outside the array. GoogleTest reports the exception as a
      // failure of the test.
      regs.at(static_cast<size_t>(write->arg(1))) = static_cast<int>(write->arg(2));
    }
  }
  return regs;
}

// The board starts each run at these values, so "as found" and "at power-on" mean the same here.
// The table must stay equal to the one registers_after starts from: a run that writes nothing
// returns that one unchanged, and would fail if the two differed.
const std::array<int, 8> kPowerOn = {-1, -1, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff};

// Expected lines are compared with the program's output byte for byte, spaces after "ok" included.
// This one fits the default Host and the default Pi 4 chips together; a row that changes the model
// or the chips needs a line of its own.
const std::string kChipOk =
    "ok   GPIO chip: gpiochip0 is the header's chip (pinctrl-bcm2711, 58 lines), as the program "
    "opens it on Raspberry Pi 4 Model B Rev 1.5\n";
const std::string kGpio4Ok =
    "ok   GPIO 4 free: claimed as a pulled-up input (line 4, \"GPIO_GCLK\")\n";
const std::string kPi5Gpio4Ok =
    "ok   GPIO 4 free: claimed as a pulled-up input (line 4, \"GPIO4\")\n";
// Fits the scenario lines that begin with "chips pi5". Without one of them the board would still
// show a Pi 4's chips under a Pi 5's model line. The files and links not given here stay empty
// through the members' own initialisers.
const Host kPi5{"Raspberry Pi 5 Model B Rev 1.0", {}};
const std::string kBusOk = "ok   I2C bus 1: /dev/i2c-1 opens for 0x27\n";
// 0xff is what input port 0 reads while nothing outside holds a pin. Rows with a p0 or p1 line in
// the scenario read something else and spell the line out: "p1 0xfe" gives 0xfe here, since the
// loopback cable carries the low P1.0 back to P0.0.
const std::string kExpanderOk = "ok   expander at 0x27: answers (input port 0 reads 0xff)\n";
// For hosts without a usable clock-frequency file. With one, the speed stands between the port and
// the result ("at 100 kHz, none failed"), so such rows do not use this constant. A file that is
// not four bytes long, such as the text "100000" and a newline, brings this line back.
const std::string kQualityOk = "ok   I2C bus quality: 300 reads of input port 0, none failed\n";
// Two proofs in one line, and each has a row that breaks it. A part whose register 4 keeps nothing
// fails at the first pattern, after the single write 4=a5; a part that keeps the patterns but does
// not invert gets through all six writes of the step and fails on the two input reads, 0xff both
// times.
const std::string k9555Ok =
    "ok   9555 registers: patterns written to polarity port 0 (register 4) read back, and input "
    "port 0 reads inverted under polarity 0xff\n";
const std::string kRestOk = "ok   INT at rest: GPIO 4 reads high after both input ports are read\n";
const std::string kLoopbackOk =
    "ok   loopback: P0.0>P1.0 P0.1>P1.1 P0.2>P1.2 P0.3>P1.3 P0.4>P1.4 P0.5>P1.5 P0.6>P1.6 "
    "P0.7>P1.7\n";
// Names the port 1 pin that follows P0.0 in the default wiring. The row with crossed wires writes
// the line itself with P1.3, as the step uses the pin that the loopback map found and not a fixed
// one.
const std::string kIntOk =
    "ok   INT on GPIO 4: a change on P1.0 pulls GPIO 4 low, and a read of port 1 lets it go\n";
// The list names the registers the run has written, so it fits runs that got as far as the
// loopback map. A run stopped or failed earlier lists fewer: register 4 alone after the first
// pattern, or 4 and 6 once port 0 was turned to inputs.
const std::string kRestoreAll =
    "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of GPIO 4, the chip "
    "and the bus\n";
const std::string kNoCable =
    "skip loopback: no port-1 pin follows port 0 (no cable from P0.n to P1.n)\n";
// While the service runs: every step that writes skipped, GPIO 4 not ours.
const std::string kServiceSkips =
    "skip 9555 registers: the service runs (above): the check writes nothing while it does\n"
    "skip INT at rest: GPIO 4 is not ours\n"
    "skip loopback: the service runs (above): the check writes nothing while it does\n"
    "skip INT on GPIO 4: no loopback test\n";
// No byte-data write at all; a case's writes are compared when not empty.
const std::string kNoWrites = " ";
// The healthy run's writes: register 4's patterns, its inversion under port
// 0 as inputs, the loopback map, INT over P0.0>P1.0, then the restore:
// configuration 0 all inputs first, then 2, 4, 6 and 7 as found.
const std::string kHealthyWrites =
    "4=a5 4=5a 6=ff 4=00 4=ff 4=00 7=ff 2=ff 6=00 2=fe 2=fd 2=fb 2=f7 2=ef 2=df 2=bf 2=7f 2=ff "
    "2=fe 2=ff 6=ff 2=ff 4=00 6=ff 7=ff";
// Without a cable: the map finds nothing, then P0.0 driven low, turned into
// an input, and port 0 back as the map left it, before the restore.
const std::string kNoCableWrites =
    "4=a5 4=5a 6=ff 4=00 4=ff 4=00 7=ff 2=ff 6=00 2=fe 2=fd 2=fb 2=f7 2=ef 2=df 2=bf 2=7f 2=ff "
    "2=fe 6=01 2=ff 6=00 6=ff 2=ff 4=00 6=ff 7=ff";
// Fits runs where GPIO 4 and the chip were taken. Where the chip did not open, the INT line gives
// "GPIO 4 is not ours" as its reason instead, and the restore lets go of the bus alone; the row
// for the bus on handle 0 therefore writes these lines out.
const std::string kNoExpander =
    "skip I2C bus quality: no expander at 0x27\n"
    "skip 9555 registers: no expander at 0x27\n"
    "skip INT at rest: no expander at 0x27\n"
    "skip loopback: no expander at 0x27\n"
    "skip INT on GPIO 4: no loopback test\n"
    "ok   restore: no register written; let go of GPIO 4, the chip and the bus\n";

// The same text as Host's default model, needed by name because a Host with files or links is
// written by position and must state its model first. The two must change together, or kChipOk no
// longer matches one of them.
const std::string kPi4 = "Raspberry Pi 4 Model B Rev 1.5";
// Built when the program starts, from strings defined above it. Objects at namespace scope in one
// source file are initialised in the order they are written, so each part must stay above this
// line; one moved below would still be an unconstructed string when it is read. The same holds for
// kPi4 and kDriverHost.
const std::string kHealthy = kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok +
                             kRestOk + kLoopbackOk + kIntOk + kRestoreAll;
const std::string kPi5ChipOk =
    "ok   GPIO chip: gpiochip4 is the header's chip (pinctrl-rp1, 54 lines), as the program "
    "opens it on Raspberry Pi 5 Model B Rev 1.0\n";
// Where the check reads the bus's clock (a device-tree cell, big-endian).
const std::string kClockFile = "sys/class/i2c-adapter/i2c-1/of_node/clock-frequency";
// The steps after a part that is no 9555 was found.
const std::string kNot9555Skips =
    "skip loopback: not a 9555-type expander (above): the check writes nothing more to it\n"
    "skip INT on GPIO 4: no loopback test\n";
// The steps after the bus did not open.
const std::string kNoBus =
    "skip expander at 0x27: no I2C bus\n"
    "skip I2C bus quality: no I2C bus\n"
    "skip 9555 registers: no I2C bus\n"
    "skip INT at rest: no I2C bus\n"
    "skip loopback: no I2C bus\n"
    "skip INT on GPIO 4: no loopback test\n"
    "ok   restore: no register written; let go of GPIO 4 and the chip\n";
// GPIO 4 busy with a consumer unnamed, and nothing in the boot configuration.
const std::string kBusyUnnamed =
    "FAIL GPIO 4 free: GPIO busy: another program or a driver holds it; stop the service "
    "(sudo systemctl stop cat9555), or remove the 1-Wire overlay (dtoverlay=w1-gpio) and "
    "reboot\n";
// The steps after 9555 registers when GPIO 4 is not ours.
const std::string kNotOursRest =
    "skip INT at rest: GPIO 4 is not ours\n" + kLoopbackOk +
    "skip INT on GPIO 4: GPIO 4 is not ours\n" +
    "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the chip and the "
    "bus\n";
// sysfs of a pca9555 on 0x27 bound to pca953x, which line 3 loads.
const Host kDriverHost{
    kPi4,
    {},
    {{"sys/bus/i2c/devices/1-0027/name", "pca9555\n"},
     {"boot/firmware/config.txt",
      "# the expander's driver\ndtparam=i2c_arm=on\ndtoverlay=pca953x,addr=0x27,pca9555\n"}},
    {{"sys/bus/i2c/devices/1-0027/driver", "../../../../bus/i2c/drivers/pca953x"}}};

// Rows fill this by position, so the order of the members is part of the table below. The last two
// have defaults and may be left off; a row that gives writes must give its Host as well, which is
// why Host() stands in several rows.
struct Case {
  const char* name;
  // Added after run_check's default lines, so a row states just what differs from a healthy Pi 4.
  // Each line needs its own newline, since the texts are joined as they are.
  std::string scenario;
  std::string out;
  // 1 as soon as one line begins with FAIL, and 0 otherwise: skips do not count, so the row
  // without a cable still ends with 0. A run stopped by a signal ends with 128 plus its number,
  // which makes 130 for SIGINT (2) and 143 for SIGTERM (15).
  int status;
  Host host = Host();
  // The byte-data writes in order, as "R=VV ..." (none: not compared).
  std::string writes = "";
};

// Each row is a whole run of the check against its own root and board. Output, exit status and
// final registers are compared in every row; the order of writes just where a row gives it. The
// final registers are held to the same values in failing and stopped rows as in healthy ones,
// which is the point of the restore.
TEST(Check, EachFaultGivesItsLineAndTheRegistersAreLeftAsFound) {
  // The healthy writes are 25: 1 to 6 test the registers, 7 to 18 map the cable, 19 and 20 move
  // P0.0 for INT, and 21 to 25 restore. "raise-at-write 23" thus falls on the restore's 4=00, and
  // the list must come out unchanged. In the map, 2=fe clears bit 0 and drives P0.0 low, and so on
  // up to 2=7f for P0.7. A write added to any step shifts these numbers, here and in the test of
  // stops below.
  const Case cases[] = {
      {"healthy, loopback on", "",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           kIntOk + kRestoreAll,
       0, Host(), kHealthyWrites},
      {"a Pi 5 before 6.6.45: chip 4, as the program opens it", "chips pi5-old\n",
       "ok   GPIO chip: gpiochip4 is the header's chip (pinctrl-rp1, 54 lines), as the program "
       "opens it on Raspberry Pi 5 Model B Rev 1.0\n" +
           kPi5Gpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           kIntOk + kRestoreAll,
       0, kPi5},
      {"a Pi 5 from 6.6.45 without the gpiochip4 link: the fallback", "chips pi5-no-link\n",
       "ok   GPIO chip: no gpiochip4 on this kernel; gpiochip0 is the header's chip (pinctrl-rp1, "
       "54 lines), and the program falls back to it\n" +
           kPi5Gpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           kIntOk + kRestoreAll,
       0, kPi5},
      {"a Pi 5 with two-digit chips only", "chips pi5-two-digit\n",
       "ok   GPIO chip: no gpiochip4 on this kernel; gpiochip15 is the header's chip (pinctrl-rp1, "
       "54 lines), and the program falls back to it\n" +
           kPi5Gpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           kIntOk + kRestoreAll,
       0, kPi5},
      {"a Compute Module 5 before 6.6.45: chip 0 is the SoC's, the header's is found",
       "chips cm5-old\n",
       "ok   GPIO chip: gpiochip0 (gpio-brcmstb@107d508500, 32 lines) is not the header's chip; "
       "gpiochip4 is (pinctrl-rp1, 54 lines), and the program uses it\n" +
           kPi5Gpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           kIntOk + kRestoreAll,
       0, Host{"Raspberry Pi Compute Module 5 Rev 1.0", {}}, kHealthyWrites},
      {"no chip", "chips none\n",
       "FAIL GPIO chip: gpiochip0 does not open (can not open gpiochip): no /dev/gpiochip0 on "
       "this kernel; ls /dev/gpiochip*\n"
       "skip GPIO 4 free: no GPIO chip\n" +
           kBusOk + kExpanderOk + kQualityOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" +
           kLoopbackOk + "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the bus\n",
       1},
      {"a chip node that lgpio cannot open", "chips none\n",
       "FAIL GPIO chip: gpiochip0 does not open (can not open gpiochip), though /dev/gpiochip0 is "
       "there to this user\n"
       "skip GPIO 4 free: no GPIO chip\n" +
           kBusOk + kExpanderOk + kQualityOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" +
           kLoopbackOk + "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the bus\n",
       1, Host{"Raspberry Pi 4 Model B Rev 1.5", {"gpiochip0"}}},
      {"no bus", "i2c-bus off\n",
       kChipOk + kGpio4Ok +
           "FAIL I2C bus 1: bad I2C bus: no /dev/i2c-1; enable I2C (sudo raspi-config, Interface "
           "Options; or dtparam=i2c_arm=on in /boot/firmware/config.txt and i2c-dev in "
           "/etc/modules) and reboot\n"
           "skip expander at 0x27: no I2C bus\n"
           "skip I2C bus quality: no I2C bus\n"
           "skip 9555 registers: no I2C bus\n"
           "skip INT at rest: no I2C bus\n"
           "skip loopback: no I2C bus\n"
           "skip INT on GPIO 4: no loopback test\n"
           "ok   restore: no register written; let go of GPIO 4 and the chip\n",
       1},
      {"no expander", "at 0 device off\n",
       kChipOk + kGpio4Ok + kBusOk +
           "FAIL expander at 0x27: no answer (i2c read failed), nor at 0x20..0x26: check VCC on "
           "3V3, GND, SDA on GPIO 2 (pin 3) and SCL on GPIO 3 (pin 5), not swapped\n" +
           kNoExpander,
       1},
      {"another address", "address 0x25\n",
       kChipOk + kGpio4Ok + kBusOk +
           "FAIL expander at 0x27: no answer (i2c read failed); a device answers at 0x25 (A1 "
           "low): A0, A1 and A2 must all be tied to 3V3 for 0x27\n" +
           kNoExpander,
       1},
      {"A0..A2 all low", "address 0x20\n",
       kChipOk + kGpio4Ok + kBusOk +
           "FAIL expander at 0x27: no answer (i2c read failed); a device answers at 0x20 (A0, A1 "
           "and A2 low): A0, A1 and A2 must all be tied to 3V3 for 0x27\n" +
           kNoExpander,
       1},
      {"GPIO 4 held by the 1-Wire overlay", "held 4 by onewire@0\n",
       kChipOk +
           "FAIL GPIO 4 free: GPIO busy: held by \"onewire@0\", the 1-Wire overlay; remove "
           "dtoverlay=w1-gpio from /boot/firmware/config.txt and reboot\n" +
           kBusOk + kExpanderOk + kQualityOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" +
           kLoopbackOk + "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the chip and "
           "the bus\n",
       1},
      {"GPIO 4 held by a program through lgpio (the service): reads only", "held 4 by lg\n",
       kChipOk +
           "FAIL GPIO 4 free: GPIO busy: held by \"lg\", a program through lgpio, such as the "
           "cat9555 service; the check writes nothing while it runs: stop the service first: "
           "sudo systemctl stop cat9555 (or the other program)\n" +
           kBusOk + kExpanderOk + kQualityOk + kServiceSkips +
           "ok   restore: no register written; let go of the chip and the bus\n",
       1, Host(), kNoWrites},
      {"GPIO 4 busy, the consumer unnamed", "held 4\n",
       kChipOk +
           "FAIL GPIO 4 free: GPIO busy: another program or a driver holds it; stop the service "
           "(sudo systemctl stop cat9555), or remove the 1-Wire overlay (dtoverlay=w1-gpio) and "
           "reboot\n" +
           kBusOk + kExpanderOk + kQualityOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" +
           kLoopbackOk + "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the chip and "
           "the bus\n",
       1},
      {"INT unwired", "at 0 int unwired\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           "FAIL INT on GPIO 4: GPIO 4 stays high when P1.0 changes: INT is not connected to "
           "GPIO 4; wire INT to GPIO 4 (pin 7)\n" +
           kRestoreAll,
       1},
      {"INT stuck low", "at 0 int stuck\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok +
           "FAIL INT at rest: GPIO 4 reads low after both input ports are read: INT is stuck "
           "low; look for a short to GND, or another device that holds the line\n" +
           kLoopbackOk + "skip INT on GPIO 4: GPIO 4 is not high at rest (above)\n" + kRestoreAll,
       1},
      {"no loopback", "at 0 wiring off\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kNoCable +
           "ok   INT on GPIO 4: without a loopback: P0.0 turned from a low output into an input "
           "pulls GPIO 4 low, and a read of port 0 lets it go\n" +
           kRestoreAll,
       0, Host(), kNoCableWrites},
      {"a power loss half-way, back within two seconds", "at 0.001 power off\nat 0.5 power on\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk +
           "FAIL loopback: the expander stopped answering (i2c read failed): a loose VCC, GND, "
           "SDA or SCL wire, or a brown-out; check the wiring and the 3V3 supply\n"
           "skip INT on GPIO 4: no loopback test\n"
           "ok   restore: registers 4 and 6 written back as found; let go of GPIO 4, the chip and "
           "the bus\n",
       1},
      {"the expander lost half-way (its registers kept), back within two seconds",
       "at 0.001 device off\nat 0.5 device on\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk +
           "FAIL loopback: the expander stopped answering (i2c read failed): a loose VCC, GND, "
           "SDA or SCL wire, or a brown-out; check the wiring and the 3V3 supply\n"
           "skip INT on GPIO 4: no loopback test\n"
           "ok   restore: registers 4 and 6 written back as found; let go of GPIO 4, the chip and "
           "the bus\n",
       1},

      // ---- the service: nothing written while it runs ----
      {"the service active, as systemd says: GPIO 4 not claimed, reads only", "",
       kChipOk +
           "FAIL GPIO 4 free: not claimed: the cat9555 service is active (systemctl is-active "
           "cat9555); the check writes nothing while it runs: stop the service first: sudo "
           "systemctl stop cat9555\n" +
           kBusOk + kExpanderOk + kQualityOk + kServiceSkips +
           "ok   restore: no register written; let go of the chip and the bus\n",
       1, Host{kPi4, {}, {{"usr/bin/systemctl", fake_systemctl(0)}}}, kNoWrites},
      {"the service inactive, as systemd says (/bin/systemctl)", "", kHealthy, 0,
       Host{kPi4, {}, {{"bin/systemctl", fake_systemctl(3)}}}},
      {"a systemctl that does not answer: given 2 s, then let be", "", kHealthy, 0,
       Host{kPi4, {}, {{"usr/bin/systemctl", fake_systemctl(0, 60)}}}},

      // ---- what answers at 0x27 is told by its behaviour ----
      {"an MCP23017-like part: register 4 kept, input port 0 not inverted", "part no-inversion\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk +
           "FAIL 9555 registers: not a 9555-type expander: a part at 0x27 keeps register 4 but "
           "does not invert (an MCP23017?): input port 0 reads 0xff under polarity 0x00 and 0xff "
           "under 0xff; check the part on the board\n" +
           kRestOk + kNot9555Skips +
           "ok   restore: registers 4 and 6 written back as found; let "
           "go of GPIO 4, the chip and the bus\n",
       1, Host(), "4=a5 4=5a 6=ff 4=00 4=ff 4=00 4=00 6=ff"},
      {"a part whose register 4 keeps nothing", "part no-polarity\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk +
           "FAIL 9555 registers: polarity port 0 (register 4) reads 0x00 after 0xa5 was written: "
           "the device at 0x27 is not a 9555-type expander (check the part on the board)\n" +
           kRestOk + kNot9555Skips +
           "ok   restore: register 4 written back as found; let go of GPIO 4, the chip and the "
           "bus\n",
       1, Host(), "4=a5 4=00"},
      {"port 0 held low from outside: it reads 0x00, and INT cannot be proved", "at 0 p0 0x00\n",
       kChipOk + kGpio4Ok + kBusOk + "ok   expander at 0x27: answers (input port 0 reads 0x00)\n" +
           kQualityOk + k9555Ok + kRestOk + kNoCable +
           "FAIL INT on GPIO 4: not proved: no loopback, and no port-0 pin to change (input port 0 "
           "reads 0x00 with port 0 driven high, and none of its high pins goes low when driven "
           "low: something outside holds them); free one port-0 pin, or connect P0.n to P1.n, and "
           "run the check again\n" +
           kRestoreAll,
       1},
      {"port 0 held low from outside, the expander at 0x25: the scan takes a 0x00 for an answer",
       "address 0x25\nat 0 p0 0x00\n",
       kChipOk + kGpio4Ok + kBusOk +
           "FAIL expander at 0x27: no answer (i2c read failed); a device answers at 0x25 (A1 "
           "low): A0, A1 and A2 must all be tied to 3V3 for 0x27\n" +
           kNoExpander,
       1, Host(), kNoWrites},
      {"the I2C bus on handle 0 (no GPIO chip open), nothing at 0x27",
       "chips none\nat 0 device off\n",
       "FAIL GPIO chip: gpiochip0 does not open (can not open gpiochip): no /dev/gpiochip0 on "
       "this kernel; ls /dev/gpiochip*\n"
       "skip GPIO 4 free: no GPIO chip\n" +
           kBusOk +
           "FAIL expander at 0x27: no answer (i2c read failed), nor at 0x20..0x26: check VCC on "
           "3V3, GND, SDA on GPIO 2 (pin 3) and SCL on GPIO 3 (pin 5), not swapped\n"
           "skip I2C bus quality: no expander at 0x27\n"
           "skip 9555 registers: no expander at 0x27\n"
           "skip INT at rest: GPIO 4 is not ours\n"
           "skip loopback: no expander at 0x27\n"
           "skip INT on GPIO 4: no loopback test\n"
           "ok   restore: no register written; let go of the bus\n",
       1, Host(), kNoWrites},

      // ---- a kernel driver on 0x27 ----
      {"a driver on 0x27, loaded by a line of the boot configuration", "i2c-driver 0x27\n",
       kChipOk + kGpio4Ok +
           "FAIL I2C bus 1: can not open I2C device: the kernel holds 0x27 for device "
           "\"pca9555\" with driver pca953x (i2cdetect -y 1 shows UU), loaded by line 3 of "
           "/boot/firmware/config.txt (dtoverlay=pca953x,addr=0x27,pca9555); remove that line "
           "and reboot\n" +
           kNoBus,
       1, kDriverHost},
      {"a driver on 0x27 that no line of the boot configuration loads (a HAT's EEPROM)",
       "i2c-driver 0x27\n",
       kChipOk + kGpio4Ok +
           "FAIL I2C bus 1: can not open I2C device: the kernel holds 0x27 for device "
           "\"pca9555\" with driver pca953x (i2cdetect -y 1 shows UU), from no dtoverlay= line "
           "of the boot configuration: a HAT's EEPROM or a device tree of its own loads it; sudo "
           "rmmod pca953x frees 0x27 until the next boot\n" +
           kNoBus,
       1,
       Host{kPi4,
            {},
            {{"sys/bus/i2c/devices/1-0027/name", "pca9555\n"},
             {"boot/firmware/config.txt", "dtoverlay=pca953x,addr=0x20\n"}},
            {{"sys/bus/i2c/devices/1-0027/driver", "../../../../bus/i2c/drivers/pca953x"}}}},
      {"a driver on 0x27, sysfs silent", "i2c-driver 0x27\n",
       kChipOk + kGpio4Ok +
           "FAIL I2C bus 1: can not open I2C device: a kernel driver holds 0x27 (i2cdetect -y 1 "
           "shows UU); remove the dtoverlay that loads it\n" +
           kNoBus,
       1},
      {"a driver on another address: 0x27 opens", "i2c-driver 0x20 0x50\n", kHealthy, 0},

      // ---- GPIO 4's overlays ----
      {"GPIO 4 taken by i2c3 on a Pi 4", "held 4\n",
       kChipOk +
           "FAIL GPIO 4 free: GPIO busy: held by a driver; line 2 of /boot/firmware/config.txt "
           "(dtoverlay=i2c3) takes GPIO 4 on this model: remove it, or move it off GPIO 4, and "
           "reboot\n" +
           kBusOk + kExpanderOk + kQualityOk + k9555Ok + kNotOursRest,
       1, Host{kPi4, {}, {{"boot/firmware/config.txt", "dtparam=i2c_arm=on\ndtoverlay=i2c3\n"}}}},
      {"i2c3 moved to GPIO 2 and 3 takes nothing of GPIO 4", "held 4\n",
       kChipOk + kBusyUnnamed + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kNotOursRest, 1,
       Host{kPi4, {}, {{"boot/firmware/config.txt", "dtoverlay=i2c3,pins_2_3\n"}}}},
      {"i2c3 on a Pi 5 is no BCM2711's: not named", "chips pi5-old\nheld 4\n",
       kPi5ChipOk + kBusyUnnamed + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kNotOursRest, 1,
       Host{kPi5.model, {}, {{"boot/firmware/config.txt", "dtoverlay=i2c3\n"}}}},
      {"uart3 on a Pi 4 in the older /boot/config.txt: GPIO 4 claimed, INT never moves",
       "at 0 int unwired\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           "FAIL INT on GPIO 4: GPIO 4 stays high when P1.0 changes: INT is not connected to "
           "GPIO 4; wire INT to GPIO 4 (pin 7); line 2 of /boot/config.txt (dtoverlay=uart3) "
           "takes GPIO 4 on this model: remove it, or move it off GPIO 4, and reboot\n" +
           kRestoreAll,
       1, Host{kPi4, {}, {{"boot/config.txt", "# old\n  dtoverlay=uart3 # console\n"}}}},
      {"the 1-Wire overlay on GPIO 4 named by its line", "held 4 by onewire@0\n",
       kChipOk +
           "FAIL GPIO 4 free: GPIO busy: held by \"onewire@0\", the 1-Wire overlay; line 1 of "
           "/boot/firmware/config.txt (dtoverlay=w1-gpio,gpiopin=4) takes GPIO 4 on this model: "
           "remove it, or move it off GPIO 4, and reboot\n" +
           kBusOk + kExpanderOk + kQualityOk + k9555Ok + kNotOursRest,
       1,
       Host{kPi4,
            {},
            {{"boot/firmware/config.txt",
              "dtoverlay=w1-gpio,gpiopin=4\ndtoverlay=w1-gpio,gpiopin=17\n"}}}},
      {"a 1-Wire consumer named w1-gpio", "held 4 by w1-gpio\n",
       kChipOk +
           "FAIL GPIO 4 free: GPIO busy: held by \"w1-gpio\", the 1-Wire overlay; remove "
           "dtoverlay=w1-gpio from /boot/firmware/config.txt and reboot\n" +
           kBusOk + kExpanderOk + kQualityOk + k9555Ok + kNotOursRest,
       1},

      // ---- the bus's quality ----
      {"a bus that loses 1 % of its transfers, at 400 kHz", "at 0 fail-rate 0.01\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk +
           "FAIL I2C bus quality: 3 of 300 reads of input port 0 at 400 kHz failed (i2c read "
           "failed): a noisy bus; slow it down (dtparam=i2c_arm_baudrate=50000 in "
           "/boot/firmware/config.txt, then reboot), shorten the wires, and check the pull-ups "
           "on SDA and SCL\n"
           "skip 9555 registers: the bus loses transfers (above): the check writes nothing on "
           "it\n" +
           kRestOk +
           "skip loopback: the bus loses transfers (above): the check writes nothing on it\n"
           "skip INT on GPIO 4: no loopback test\n"
           "ok   restore: no register written; let go of GPIO 4, the chip and the bus\n",
       1, Host{kPi4, {}, {{kClockFile, std::string("\x00\x06\x1a\x80", 4)}}}, kNoWrites},
      {"a sound bus at 100 kHz", "",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk +
           "ok   I2C bus quality: 300 reads of input port 0 at 100 kHz, none failed\n" + k9555Ok +
           kRestOk + kLoopbackOk + kIntOk + kRestoreAll,
       0, Host{kPi4, {}, {{kClockFile, std::string("\x00\x01\x86\xa0", 4)}}}},

      {"a clock-frequency that is no 32-bit cell is not shown", "", kHealthy, 0,
       Host{kPi4, {}, {{kClockFile, "100000\n"}}}},

      // ---- INT, and faults in the steps that write ----
      {"INT unwired, no cable: proved broken all the same", "at 0 wiring off\nat 0 int unwired\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kNoCable +
           "FAIL INT on GPIO 4: GPIO 4 stays high when P0.0 turns from a low output into an input "
           "(no loopback needed): INT is not connected to GPIO 4; wire INT to GPIO 4 (pin 7)\n" +
           kRestoreAll,
       1},
      {"port 1 held from outside, P1.0 low: INT at rest needs port 1 read; no pin to change",
       "at 0 p1 0xfe\n",
       kChipOk + kGpio4Ok + kBusOk + "ok   expander at 0x27: answers (input port 0 reads 0xfe)\n" +
           kQualityOk + k9555Ok + kRestOk + kNoCable +
           "FAIL INT on GPIO 4: not proved: no loopback, and no port-0 pin to change (input port 0 "
           "reads 0xfe with port 0 driven high, and none of its high pins goes low when driven "
           "low: something outside holds them); free one port-0 pin, or connect P0.n to P1.n, and "
           "run the check again\n" +
           kRestoreAll,
       1},
      {"a cable with one wire, P0.0 to P1.0", "cable P0.0>P1.0\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk +
           "ok   loopback: P0.0>P1.0\n" + kIntOk + kRestoreAll,
       0},
      {"a crossed wire, P0.0 to P1.3: INT over the pin that follows", "cable P0.0>P1.3 P0.3>P1.0\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk +
           "ok   loopback: P0.0>P1.3 P0.3>P1.0\n"
           "ok   INT on GPIO 4: a change on P1.3 pulls GPIO 4 low, and a read of port 1 lets it "
           "go\n" +
           kRestoreAll,
       0},
      {"the header's chip last of the search, gpiochip63", "chips 63=pinctrl-bcm2711:58\n",
       "ok   GPIO chip: no gpiochip0 on this kernel; gpiochip63 is the header's chip "
       "(pinctrl-bcm2711, 58 lines), and the program falls back to it\n"
       "ok   GPIO 4 free: claimed as a pulled-up input\n" +
           kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk + kIntOk +
           kRestoreAll,
       0},
      {"a write that fails", "at 0 fail 1 writes\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk +
           "FAIL 9555 registers: the expander stopped answering (i2c write failed): a loose VCC, "
           "GND, SDA or SCL wire, or a brown-out; check the wiring and the 3V3 supply\n"
           "skip INT at rest: the expander stopped answering (above)\n"
           "skip loopback: the expander stopped answering (above)\n"
           "skip INT on GPIO 4: no loopback test\n"
           "ok   restore: register 4 written back as found; let go of GPIO 4, the chip and the "
           "bus\n",
       1, Host(), "4=a5 4=00"},
      {"INT stuck low during the INT step", "at 0.0025 int stuck\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           "FAIL INT on GPIO 4: GPIO 4 stays low after port 1 is read: INT is shorted, or another "
           "device holds GPIO 4 low\n" +
           kRestoreAll,
       1},
      {"a read, then a write, failing in the INT step: the first error named", "at 0.0015 fail 2\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           "FAIL INT on GPIO 4: the expander stopped answering (i2c read failed): a loose VCC, "
           "GND, SDA or SCL wire, or a brown-out; check the wiring and the 3V3 supply\n" +
           kRestoreAll,
       1},

      {"GPIO 4 does not read at rest", "gpio-read-fails 1\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok +
           "FAIL INT at rest: GPIO 4 does not read: bad GPIO read\n" + kLoopbackOk +
           "skip INT on GPIO 4: GPIO 4 is not high at rest (above)\n" + kRestoreAll,
       1},
      {"GPIO 4 failing at its second read, as INT is asserted", "gpio-read-fails 2\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           "FAIL INT on GPIO 4: GPIO 4 does not read: bad GPIO read\n" + kRestoreAll,
       1},
      {"GPIO 4 failing at its third read, as INT is released", "gpio-read-fails 3\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           "FAIL INT on GPIO 4: GPIO 4 does not read: bad GPIO read\n" + kRestoreAll,
       1},
      {"GPIO 4 failing at its second read, without a cable", "at 0 wiring off\ngpio-read-fails 2\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kNoCable +
           "FAIL INT on GPIO 4: GPIO 4 does not read: bad GPIO read\n" + kRestoreAll,
       1, Host(), kNoCableWrites},

      // ---- stopped ----
      {"stopped by SIGINT at the first write", "raise-at-write 1 INT\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok +
           "ok   restore: registers 4 and 6 written back as found (stopped by SIGINT); let go of "
           "GPIO 4, the chip and the bus\n",
       130, Host(), "4=a5 4=5a 6=ff 4=00 4=ff 4=00 4=00 6=ff"},
      {"stopped by SIGTERM in the restore", "raise-at-write 23 TERM\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + kQualityOk + k9555Ok + kRestOk + kLoopbackOk +
           kIntOk +
           "ok   restore: registers 2, 4, 6 and 7 written back as found (stopped by SIGTERM); let "
           "go of GPIO 4, the chip and the bus\n",
       143, Host(), kHealthyWrites},
  };
  for (const Case& c : cases) {
    // The lambda is the body of one row under its name, so a failed expectation can be traced to
    // its case and the loop carries on with the next one.
    support::check_row(c.name, [&] {
      const support::Run run = run_check(c.scenario, c.host);
      // The program's standard error is shown when the status is wrong but is not compared itself.
      // That makes it the first place to look when a row fails early.
      EXPECT_EQ(run.exit_status, c.status) << run.ending() << "\n" << run.err;
      // The whole output is compared, so an extra line, a missing one or a changed order fails the
      // row, not just a wrong verdict.
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(registers_after(run), kPowerOn);
      check_test::expect_clean_trace(run);
      // An empty string already means that the row does not compare its writes, so a row that
      // expects none at all needs a value of its own. A single space serves, since a list of
      // writes such as "4=a5 4=00" cannot be equal to it.
      if (c.writes == kNoWrites) {
        EXPECT_EQ(check_test::writes_of(run), "");
      } else if (!c.writes.empty()) {
        // This list holds attempted writes, acknowledged or not. In the row "a write that fails"
        // the first write, 4=a5, is refused and still stands in the expected "4=a5 4=00", whereas
        // registers_after leaves it out. The two comparisons therefore see different things: what
        // the check tried, and what the expander was left with.
        EXPECT_EQ(check_test::writes_of(run), c.writes);
      }
    });
  }
}

// A newline ends a line and does not start another: "a\nb\n" gives "a" and "b", with start
// reaching 4, the size, and ending the loop. An empty text gives no lines, and an empty line in
// the middle is kept. The caller relies on there being no empty last entry when it counts back
// from the end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    // Without a further newline end is npos, and npos - start is still longer than what remains,
    // so substr takes the rest of the text. The next line then sets start to the size, since npos
    // + 1 would wrap round to 0 and begin again.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Stopped after any one of a healthy run's writes, the check writes back
// what it changed, says it was stopped and exits with 128 + the signal;
// the registers are as found each time. The board raises the signal in
// the check's process right after that write, as a Ctrl-C at that moment.
TEST(Check, StoppedAfterAnyWriteLeavesTheRegistersAsFound) {
  // The healthy run comes first to learn how many writes there are, so that the loop below covers
  // a write added later without a number to change here. The bounds 6 and 18 further down are
  // fixed, though, and must follow any change to the steps.
  const support::Run healthy = run_check("");
  const int writes = static_cast<int>(healthy.calls("lgI2cWriteByteData").size());
  // Guards the loop: with no writes in the trace it would run no row at all and the test would
  // pass without having stopped anything. More than 20 also makes sure that the stops reach into
  // the restore, which begins at write 21.
  ASSERT_GT(writes, 20) << healthy.out;
  // The name goes into the scenario line and, after "SIG", into the text expected of the restore;
  // the number gives the exit status. They are a pair and must agree with Linux's numbering.
  const struct {
    const char* name;
    int number;
  } kSignals[] = {{"INT", 2}, {"TERM", 15}, {"HUP", 1}};
  for (const auto& signal : kSignals) {
    // Writes are counted from 1, as raise-at-write counts them. With 25 writes SIGINT gives 25
    // runs; for the other two the test n % 8 == 1 leaves 1, 9, 17 and 25, one stop in the register
    // test, two in the loopback map and one at the restore's last write. That makes 33 runs in
    // all.
    for (int n = 1; n <= writes; ++n) {
      // SIGINT after every write; the others after every eighth.
      if (signal.number != 2 && n % 8 != 1) continue;
      const std::string name =
          std::string("SIG") + signal.name + " after write " + std::to_string(n);
      support::check_row(name, [&] {
        const support::Run run =
            run_check("raise-at-write " + std::to_string(n) + " " + signal.name + "\n");
        EXPECT_EQ(run.exit_status, 128 + signal.number) << run.ending() << "\n" << run.err;
        EXPECT_EQ(registers_after(run), kPowerOn);
        check_test::expect_clean_trace(run);
        // Takes the signal back out of the row's name: "SIGINT after write 7" up to the first
        // space is "SIGINT". The name must therefore go on beginning with the signal and a space.
        const std::string said =
            "written back as found (stopped by " + name.substr(0, name.find(' ')) + ")";
        // Holds for stops during the restore too. Even after the very last write the line must say
        // that the run was stopped, so the check has to look for the signal after its writes and
        // before it prints.
        EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
        // The last line is the restore's; no check runs after the stop:
        // one that wrote before it is the last but the restore.
        EXPECT_EQ(run.out.rfind("\nok   restore: "), run.out.rfind('\n', run.out.size() - 2))
            << run.out;
        // The line before the restore's tells how far the run got, because a step that is
        // interrupted is finished and reported before the check stops. A stop at write 7, the
        // first of the loopback map, thus still gives the loopback line, and no INT line after it.
        const std::vector<std::string> lines = lines_of(run.out);
        // Keeps size() - 2 below from wrapping round to a huge index when there are fewer than two
        // lines. The assertion leaves the lambda, so it ends this row and the loop goes on.
        ASSERT_GE(lines.size(), 2U);
        const std::string& last_check = lines[lines.size() - 2];
        // Writes 1..6 are the 9555 check's, 7..18 the loopback map's, then
        // INT's and the restore's.
        const char* last = n <= 6 ? "ok   9555" : (n <= 18 ? "ok   loopback" : "ok   INT on");
        // rfind with position 0 can match at the very start or nowhere, so this asks whether the
        // line begins with the text. Stops at 19 and 20 fall in the INT step and those at 21 to 25
        // in the restore, and all of them leave "ok   INT on" as the last check.
        EXPECT_EQ(last_check.rfind(last, 0), 0U) << "write " << n << ":\n" << run.out;
      });
    }
  }
}

// Device nodes that this user may not open: the check says so and names
// the group. As nobody (setpriv), since root may open anything.
TEST(Check, NodesNotOpenToThisUserNameTheirGroup) {
  // Changing to another user with setpriv takes root's rights, so under an ordinary user the test
  // is skipped and not failed.
  if (geteuid() != 0) GTEST_SKIP() << "a second user needs root to be had (setpriv)";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/setpriv";
  const support::TempDir dir("check-nobody");
  // Nobody passes through the directory and reads the scenario and the
  // Pi's files; the nodes stay root's own (mode 0600).
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  // The parent stands first in the list because mkdir makes one level at a time. make_dir leaves
  // the directories closed to others (0700), and the chmod then opens them; unlike the mode given
  // to mkdir, chmod's is not cut down by the umask.
  for (const char* sub : {"/root", "/root/proc", "/root/dev"}) {
    make_dir(dir.path() + sub);
    ASSERT_EQ(chmod((dir.path() + sub).c_str(), 0755), 0);
  }
  // The board itself refuses both the chip and the bus, so the opens fail whoever runs the check.
  // What this test is after is the explanation, which depends on the user's access to the files
  // under dev/.
  const std::string scenario = dir.write("scenario", "clock virtual\nchips none\ni2c-bus off\n");
  const std::string cpuinfo =
      dir.write("root/proc/cpuinfo", "Model\t\t: Raspberry Pi 4 Model B Rev 1.5\n");
  for (const std::string& path : {scenario, cpuinfo}) ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // Left at its private mode on purpose. The table above has the same failed open with a node that
  // this user may use, and there the line says "though /dev/gpiochip0 is there to this user" and
  // names no group.
  dir.write("root/dev/gpiochip0", "");
  // Readable by nobody but not writable: lgpio opens it for both.
  ASSERT_EQ(chmod(dir.write("root/dev/i2c-1", "").c_str(), 0644), 0);
  // Nobody runs a copy of the check in this directory: the build tree may
  // lie where nobody cannot go (a clone under a 0700 directory, or under
  // root's home).
  const std::string check = dir.write("cat9555-check", support::read_file(CAT9555_CHECK_PROGRAM));
  ASSERT_EQ(chmod(check.c_str(), 0755), 0);
  support::Launch command;
  // --clear-groups drops root's supplementary groups, which would otherwise stay with the new user
  // and could still open a node. The "--" ends setpriv's own options, so that the words added next
  // are taken as the command to run.
  command.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  for (const std::string& word : support::program_argv(check)) {
    command.argv.push_back(word);
  }
  // setpriv hands its environment on to the command, so variables set here reach the check. This
  // launch is put together by hand, without run_check, since setpriv has to stand in front of the
  // program; the scenario and the root must then be passed explicitly.
  command.env = support::environment_with(
      {{"LGPIO_SIM_SCENARIO", scenario}, {"CAT9555_CHECK_ROOT", dir.file("root")}}, {"LGPIO_SIM_"});
  command.limits.wall_s = 20;
  support::Child child(command);
  EXPECT_TRUE(child.wait().exited_with(1)) << child.outcome().describe() << "\n" << child.err();
  // Neither the chip nor the bus was opened, so the restore has "nothing" to let go of. INT at
  // rest gives GPIO 4 as its reason and not the missing bus: where both are lacking, GPIO 4 is
  // named first.
  EXPECT_EQ(
      child.out(),
      "FAIL GPIO chip: gpiochip0 does not open (can not open gpiochip): /dev/gpiochip0 is not "
      "open to this user; join group gpio (sudo adduser $USER gpio) and log in again\n"
      "skip GPIO 4 free: no GPIO chip\n"
      "FAIL I2C bus 1: bad I2C bus: /dev/i2c-1 is not open to this user; join group i2c "
      "(sudo adduser $USER i2c) and log in again\n"
      "skip expander at 0x27: no I2C bus\n"
      "skip I2C bus quality: no I2C bus\n"
      "skip 9555 registers: no I2C bus\n"
      "skip INT at rest: GPIO 4 is not ours\n"
      "skip loopback: no I2C bus\n"
      "skip INT on GPIO 4: no loopback test\n"
      "ok   restore: no register written; let go of nothing\n");
}

// --help says what the check does and its exit statuses; anything else
// on the command line is a usage error, exit status 2, with nothing run.
TEST(Check, HelpAndUsageErrors) {
  const support::TempDir dir("check-usage");
  const std::string kUsage = "Usage: cat9555-check [--help | --version]\n";
  // The options count just when they stand alone, so "--help more" is refused and names '--help'
  // as the unknown argument. The last two rows pin how an argument is shown: the escape byte comes
  // out as the four characters \x1b, which keeps it from acting on the terminal, and a backslash
  // as \x5c, so that a typed backslash cannot be mistaken for the start of such an escape.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out_start;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "Usage: cat9555-check [--help | --version]\n", ""},
      // The build named as the program names its own: here the board's.
      {{"--version"}, 0, "cat9555-check 0.1.0 (simulated board)\n", ""},
      {{"-x"}, 2, "", "cat9555-check: unknown argument '-x'\n" + kUsage},
      {{"--help", "more"}, 2, "", "cat9555-check: unknown argument '--help'\n" + kUsage},
      {{"--version", "more"}, 2, "", "cat9555-check: unknown argument '--version'\n" + kUsage},
      {{"a\x1b[2J"}, 2, "", "cat9555-check: unknown argument 'a\\x1b[2J'\n" + kUsage},
      {{"a\\b"}, 2, "", "cat9555-check: unknown argument 'a\\x5cb'\n" + kUsage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    support::Options options;
    options.scenario = "clock virtual\n";
    options.program = CAT9555_CHECK_PROGRAM;
    support::Launch command = support::program_launch(options, dir);
    // The row's arguments go behind the words that already start the program, so argv must be
    // complete before the Child is made from it.
    command.argv.insert(command.argv.end(), c.args.begin(), c.args.end());
    support::Child child(command);
    EXPECT_TRUE(child.wait().exited_with(c.status)) << child.outcome().describe();
    // The help text goes on past its first line, so the start alone is compared here. The
    // version's output is held to its full text further down.
    EXPECT_EQ(child.out().substr(0, c.out_start.size()), c.out_start);
    // Compared whole for each row: the complaint and the usage line on an error, and nothing at
    // all after --help or --version.
    EXPECT_EQ(child.err(), c.err);
    if (c.status == 0 && c.args.front() == "--help") {
      // The exit statuses are part of what scripts rely on, so this passage is pinned word for
      // word, line breaks included. Rewrapping the help text breaks the test even when its words
      // stay the same.
      EXPECT_NE(child.out().find("Exit status: 0 when no check failed (skips allowed), 1 when one "
                                 "failed,\n2 on a usage error, 128 + the signal when stopped by "
                                 "SIGINT, SIGTERM or\nSIGHUP.\n"),
                std::string::npos)
          << child.out();
    } else if (c.status == 0) {
      // Nothing may follow the version line. The number stands in the table as plain text and has
      // to be changed there together with the program's version.
      EXPECT_EQ(child.out(), c.out_start);
    } else {
      // Nothing ran: the board was never called, so it wrote no trace.
      struct stat st {};
      // stat fails when the file is not there, which is the wanted outcome. A single call to the
      // simulated lgpio would have left a trace, so this shows that a usage error ends the check
      // before it touches the chip or the bus.
      EXPECT_NE(stat(dir.file("trace").c_str(), &st), 0);
    }
  }
}

}  // namespace
