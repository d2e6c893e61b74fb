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

#include "tests/support/program.h"
#include "tests/support/read_file.h"

namespace {

// The machine the check looks at: /proc/cpuinfo with the model's line, and
// the device nodes given, under a directory of the test's own.
struct Host {
  std::string model = "Raspberry Pi 4 Model B Rev 1.5";
  std::vector<std::string> dev_nodes;
};

void make_dir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path; }

support::Run run_check(const std::string& scenario, const Host& host = Host()) {
  const support::TempDir root("check-root");
  make_dir(root.file("proc"));
  make_dir(root.file("dev"));
  root.write("proc/cpuinfo", "processor\t: 0\n\nModel\t\t: " + host.model + "\n");
  for (const std::string& node : host.dev_nodes) root.write("dev/" + node, "");
  support::Options options;
  // A Pi 4's chips, unless the case gives others.
  options.scenario = "clock virtual\nchips pi4\n" + scenario;
  options.program = CAT9555_CHECK_PROGRAM;
  options.env = {{"CAT9555_CHECK_ROOT", root.path()}};
  return support::run(options);
}

// The expander's registers 2..7 after the run: its power-on values with
// every write that the board acknowledged.
std::array<int, 8> registers_after(const support::Run& run) {
  std::array<int, 8> regs = {-1, -1, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff};
  for (const support::TraceLine& line : run.trace) {
    const support::trace::Call* write = line.call("lgI2cWriteByteData");
    if (write == nullptr) continue;
    EXPECT_EQ(write->args.size(), 3U) << line.event;
    EXPECT_TRUE(write->result.has_value()) << line.event;
    if (write->args.size() == 3 && write->result == 0) {
      regs.at(static_cast<size_t>(write->arg(1))) = static_cast<int>(write->arg(2));
    }
  }
  return regs;
}

const std::array<int, 8> kPowerOn = {-1, -1, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff};

const std::string kChipOk =
    "ok   GPIO chip: gpiochip0 is the header's chip (pinctrl-bcm2711, 58 lines), as the program "
    "opens it on Raspberry Pi 4 Model B Rev 1.5\n";
const std::string kGpio4Ok =
    "ok   GPIO 4 free: claimed as a pulled-up input (line 4, \"GPIO_GCLK\")\n";
const std::string kPi5Gpio4Ok =
    "ok   GPIO 4 free: claimed as a pulled-up input (line 4, \"GPIO4\")\n";
const Host kPi5{"Raspberry Pi 5 Model B Rev 1.0", {}};
const std::string kBusOk = "ok   I2C bus 1: /dev/i2c-1 opens for 0x27\n";
const std::string kExpanderOk = "ok   expander at 0x27: answers (input port 0 reads 0xff)\n";
const std::string k9555Ok =
    "ok   9555 registers: patterns written to polarity port 0 (register 4) read back\n";
const std::string kRestOk = "ok   INT at rest: GPIO 4 reads high after both input ports are read\n";
const std::string kLoopbackOk =
    "ok   loopback: P0.0>P1.0 P0.1>P1.1 P0.2>P1.2 P0.3>P1.3 P0.4>P1.4 P0.5>P1.5 P0.6>P1.6 "
    "P0.7>P1.7\n";
const std::string kIntOk =
    "ok   INT on GPIO 4: a change on P1.0 pulls GPIO 4 low, and a read of port 1 lets it go\n";
const std::string kRestoreAll =
    "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of GPIO 4, the chip "
    "and the bus\n";
const std::string kNoExpander =
    "skip 9555 registers: no expander at 0x27\n"
    "skip INT at rest: no expander at 0x27\n"
    "skip loopback: no expander at 0x27\n"
    "skip INT on GPIO 4: no loopback test\n"
    "ok   restore: no register written; let go of GPIO 4, the chip and the bus\n";

struct Case {
  const char* name;
  std::string scenario;
  std::string out;
  int status;
  Host host = Host();
};

TEST(Check, EachFaultGivesItsLineAndTheRegistersAreLeftAsFound) {
  const Case cases[] = {
      {"healthy, loopback on", "",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + k9555Ok + kRestOk + kLoopbackOk + kIntOk +
           kRestoreAll,
       0},
      {"a Pi 5 before 6.6.45: chip 4, as the program opens it", "chips pi5-old\n",
       "ok   GPIO chip: gpiochip4 is the header's chip (pinctrl-rp1, 54 lines), as the program "
       "opens it on Raspberry Pi 5 Model B Rev 1.0\n" +
           kPi5Gpio4Ok + kBusOk + kExpanderOk + k9555Ok + kRestOk + kLoopbackOk + kIntOk +
           kRestoreAll,
       0, kPi5},
      {"a Pi 5 from 6.6.45 without the gpiochip4 link: the fallback", "chips pi5-no-link\n",
       "ok   GPIO chip: no gpiochip4 on this kernel; gpiochip0 is the header's chip (pinctrl-rp1, "
       "54 lines), and the program falls back to it\n" +
           kPi5Gpio4Ok + kBusOk + kExpanderOk + k9555Ok + kRestOk + kLoopbackOk + kIntOk +
           kRestoreAll,
       0, kPi5},
      {"a Pi 5 with two-digit chips only", "chips pi5-two-digit\n",
       "ok   GPIO chip: no gpiochip4 on this kernel; gpiochip15 is the header's chip (pinctrl-rp1, "
       "54 lines), and the program falls back to it\n" +
           kPi5Gpio4Ok + kBusOk + kExpanderOk + k9555Ok + kRestOk + kLoopbackOk + kIntOk +
           kRestoreAll,
       0, kPi5},
      {"a Pi 5 whose /proc/cpuinfo names no Pi 5: chip 0 is the SoC's", "chips pi5-old\n",
       "FAIL GPIO chip: gpiochip0 (gpio-brcmstb@107d508500, 32 lines) is not the header's chip, "
       "but the program opens it on Raspberry Pi 4 Model B Rev 1.5 (no Pi 5 in /proc/cpuinfo): "
       "it would drive the wrong lines; gpiodetect names the header's chip\n"
       "ok   GPIO 4 free: claimed as a pulled-up input\n" +
           kBusOk + kExpanderOk + k9555Ok +
           "ok   INT at rest: GPIO 4 reads high after both input "
           "ports are read\n" +
           kLoopbackOk +
           "FAIL INT on GPIO 4: GPIO 4 stays high when P1.0 changes: INT is not connected to "
           "GPIO 4; wire INT to GPIO 4 (pin 7)\n" +
           kRestoreAll,
       1},
      {"no chip", "chips none\n",
       "FAIL GPIO chip: gpiochip0 does not open (can not open gpiochip): no /dev/gpiochip0 on "
       "this kernel; ls /dev/gpiochip*\n"
       "skip GPIO 4 free: no GPIO chip\n" +
           kBusOk + kExpanderOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" + kLoopbackOk +
           "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the bus\n",
       1},
      {"a chip node that lgpio cannot open", "chips none\n",
       "FAIL GPIO chip: gpiochip0 does not open (can not open gpiochip), though /dev/gpiochip0 is "
       "there to this user\n"
       "skip GPIO 4 free: no GPIO chip\n" +
           kBusOk + kExpanderOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" + kLoopbackOk +
           "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the bus\n",
       1, Host{"Raspberry Pi 4 Model B Rev 1.5", {"gpiochip0"}}},
      {"no bus", "i2c-bus off\n",
       kChipOk + kGpio4Ok +
           "FAIL I2C bus 1: bad I2C bus: no /dev/i2c-1; enable I2C (sudo raspi-config, Interface "
           "Options, or dtparam=i2c_arm=on in /boot/firmware/config.txt) and reboot\n"
           "skip expander at 0x27: no I2C bus\n"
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
           kBusOk + kExpanderOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" + kLoopbackOk +
           "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the chip and "
           "the bus\n",
       1},
      {"GPIO 4 held by a program through lgpio (the service)", "held 4 by lg\n",
       kChipOk +
           "FAIL GPIO 4 free: GPIO busy: held by \"lg\", a program through lgpio; stop the "
           "service (sudo systemctl stop cat9555) or the other program\n" +
           kBusOk + kExpanderOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" + kLoopbackOk +
           "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the chip and "
           "the bus\n",
       1},
      {"GPIO 4 busy, the consumer unnamed", "held 4\n",
       kChipOk +
           "FAIL GPIO 4 free: GPIO busy: another program or a driver holds it; stop the service "
           "(sudo systemctl stop cat9555), or remove the 1-Wire overlay (dtoverlay=w1-gpio) and "
           "reboot\n" +
           kBusOk + kExpanderOk + k9555Ok + "skip INT at rest: GPIO 4 is not ours\n" + kLoopbackOk +
           "skip INT on GPIO 4: GPIO 4 is not ours\n" +
           "ok   restore: registers 2, 4, 6 and 7 written back as found; let go of the chip and "
           "the bus\n",
       1},
      {"INT unwired", "at 0 int unwired\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + k9555Ok + kRestOk + kLoopbackOk +
           "FAIL INT on GPIO 4: GPIO 4 stays high when P1.0 changes: INT is not connected to "
           "GPIO 4; wire INT to GPIO 4 (pin 7)\n" +
           kRestoreAll,
       1},
      {"INT stuck low", "at 0 int stuck\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + k9555Ok +
           "FAIL INT at rest: GPIO 4 reads low after both input ports are read: INT is stuck "
           "low; look for a short to GND, or another device that holds the line\n" +
           kLoopbackOk + "skip INT on GPIO 4: GPIO 4 is not high at rest (above)\n" + kRestoreAll,
       1},
      {"no loopback", "at 0 wiring off\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + k9555Ok + kRestOk +
           "skip loopback: no port-1 pin follows port 0; connect P0.n to P1.n to test INT\n"
           "skip INT on GPIO 4: no loopback to change a port-1 pin with\n" +
           kRestoreAll,
       0},
      {"a power loss half-way, back within two seconds", "at 0.001 power off\nat 0.5 power on\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + k9555Ok + kRestOk +
           "FAIL loopback: the expander stopped answering (i2c read failed): a loose VCC, GND, "
           "SDA or SCL wire, or a brown-out; check the wiring and the 3V3 supply\n"
           "skip INT on GPIO 4: no loopback test\n"
           "ok   restore: register 4 written back as found; let go of GPIO 4, the chip and the "
           "bus\n",
       1},
      {"the expander lost half-way (its registers kept), back within two seconds",
       "at 0.001 device off\nat 0.5 device on\n",
       kChipOk + kGpio4Ok + kBusOk + kExpanderOk + k9555Ok + kRestOk +
           "FAIL loopback: the expander stopped answering (i2c read failed): a loose VCC, GND, "
           "SDA or SCL wire, or a brown-out; check the wiring and the 3V3 supply\n"
           "skip INT on GPIO 4: no loopback test\n"
           "ok   restore: register 4 written back as found; let go of GPIO 4, the chip and the "
           "bus\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const support::Run run = run_check(c.scenario, c.host);
    EXPECT_EQ(run.exit_status, c.status) << run.ending() << "\n" << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(registers_after(run), kPowerOn);
  }
}

// Device nodes that this user may not open: the check says so and names
// the group. As nobody (setpriv), since root may open anything.
TEST(Check, NodesNotOpenToThisUserNameTheirGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "a second user needs root to be had (setpriv)";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/setpriv";
  const support::TempDir dir("check-nobody");
  // Nobody passes through the directory and reads the scenario and the
  // Pi's files; the nodes stay root's own (mode 0600).
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  for (const char* sub : {"/root", "/root/proc", "/root/dev"}) {
    make_dir(dir.path() + sub);
    ASSERT_EQ(chmod((dir.path() + sub).c_str(), 0755), 0);
  }
  const std::string scenario = dir.write("scenario", "clock virtual\nchips none\ni2c-bus off\n");
  const std::string cpuinfo =
      dir.write("root/proc/cpuinfo", "Model\t\t: Raspberry Pi 4 Model B Rev 1.5\n");
  for (const std::string& path : {scenario, cpuinfo}) ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  dir.write("root/dev/gpiochip0", "");
  dir.write("root/dev/i2c-1", "");
  // Nobody runs a copy of the check in this directory: the build tree may
  // lie where nobody cannot go (a clone under a 0700 directory, or under
  // root's home).
  const std::string check = dir.write("cat9555-check", support::read_file(CAT9555_CHECK_PROGRAM));
  ASSERT_EQ(chmod(check.c_str(), 0755), 0);
  support::Launch command;
  command.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  for (const std::string& word : support::program_argv(check)) {
    command.argv.push_back(word);
  }
  command.env = support::environment_with(
      {{"LGPIO_SIM_SCENARIO", scenario}, {"CAT9555_CHECK_ROOT", dir.file("root")}}, {"LGPIO_SIM_"});
  command.limits.wall_s = 20;
  support::Child child(command);
  EXPECT_TRUE(child.wait().exited_with(1)) << child.outcome().describe() << "\n" << child.err();
  EXPECT_EQ(
      child.out(),
      "FAIL GPIO chip: gpiochip0 does not open (can not open gpiochip): /dev/gpiochip0 is not "
      "open to this user; join group gpio (sudo adduser $USER gpio) and log in again\n"
      "skip GPIO 4 free: no GPIO chip\n"
      "FAIL I2C bus 1: bad I2C bus: /dev/i2c-1 is not open to this user; join group i2c "
      "(sudo adduser $USER i2c) and log in again\n"
      "skip expander at 0x27: no I2C bus\n"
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
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out_start;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, "Usage: cat9555-check [--help]\n", ""},
      {{"-x"}, 2, "", "cat9555-check: unknown argument '-x'\nUsage: cat9555-check [--help]\n"},
      {{"--help", "more"},
       2,
       "",
       "cat9555-check: unknown argument '--help'\nUsage: cat9555-check [--help]\n"},
      {{"a\x1b[2J"},
       2,
       "",
       "cat9555-check: unknown argument 'a\\x1b[2J'\nUsage: cat9555-check [--help]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    support::Options options;
    options.scenario = "clock virtual\n";
    options.program = CAT9555_CHECK_PROGRAM;
    support::Launch command = support::program_launch(options, dir);
    command.argv.insert(command.argv.end(), c.args.begin(), c.args.end());
    support::Child child(command);
    EXPECT_TRUE(child.wait().exited_with(c.status)) << child.outcome().describe();
    EXPECT_EQ(child.out().substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(child.err(), c.err);
    if (c.status == 0) {
      EXPECT_NE(child.out().find("Exit status: 0 when no check failed (skips allowed), 1 when one "
                                 "failed,\n2 on a usage error.\n"),
                std::string::npos)
          << child.out();
    } else {
      // Nothing ran: the board was never called, so it wrote no trace.
      struct stat st {};
      EXPECT_NE(stat(dir.file("trace").c_str(), &st), 0);
    }
  }
}

}  // namespace
