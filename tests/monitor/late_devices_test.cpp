// Devices that are not ready when the program starts, as at boot when the
// service starts before udev is done: the I2C bus made late, GPIO 4 still
// held by another program. What failed is tried again once a second, and
// every press after the device came is reported, in both builds. And the
// header's chip known by its label: a Compute Module 5, whose model line
// has no "Pi 5", on a kernel whose gpiochip0 is the SoC's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

// Three presses on port 1 with the loopback cable out, from 3 s on.
constexpr const char* kPresses =
    "at 0.5 wiring off\nat 3.5 p1.0 0\nat 4.5 p1.0 release\nat 5.5 p1.3 0\nat 6 end\n";
constexpr const char* kReports = "port 1:fe\r\nport 1:ff\r\nport 1:f7\r\n";

support::Run run_build(const char* program, const std::string& setup,
                       const char* cpuinfo = nullptr) {
  const support::TempDir dir;
  support::Options options;
  options.program = program;
  options.scenario = "clock virtual\n" + setup + kPresses;
  if (cpuinfo != nullptr) {
    support::write_fake_cat(dir, cpuinfo);
    options.env = {{"PATH", support::path_with(dir.path())}};
  }
  return support::run(options);
}

bool level_build(const char* program) { return std::string(program) == support::kLevelProgram; }

// No claim of GPIO 4 as an output, no write to it: the line is never
// driven against INT.
void expect_gpio4_never_driven(const support::Run& run) {
  EXPECT_TRUE(run.calls("lgGpioWrite").empty());
  EXPECT_TRUE(run.calls("lgGpioClaimOutput").empty());
}

TEST(LateDevices, TheBusMadeLateIsOpenedAndSetUp) {
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      const support::Run run = run_build(program, "i2c-bus off\nat 2 i2c-bus on\n");
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      // No configuration could be read at start, so none is printed.
      EXPECT_EQ(run.out, std::string("open pi gpiochip\n") + kReports);
      EXPECT_EQ(
          run.program_errors(),
          (std::vector<std::string>{"cat9555: cannot open I2C bus 1 address 0x27: bad I2C bus",
                                    "cat9555: I2C bus 1 address 0x27 opened; configured"}))
          << run.err;
      // Tried once a second, quietly, until it opens at 2 s.
      EXPECT_EQ(run.calls("lgI2cOpen"),
                (std::vector<std::string>{"lgI2cOpen(1, 39, 0) = -29", "lgI2cOpen(1, 39, 0) = -29",
                                          "lgI2cOpen(1, 39, 0) = 1"}));
      // The set-up, port 0 first, right after the open.
      std::vector<std::string> after_open;
      bool opened = false;
      for (const std::string& call : run.calls()) {
        if (opened && call.rfind("lgI2c", 0) == 0) after_open.push_back(call);
        opened = opened || call == "lgI2cOpen(1, 39, 0) = 1";
        if (after_open.size() == 4) break;
      }
      EXPECT_EQ(after_open,
                (std::vector<std::string>{
                    "lgI2cWriteByteData(1, 2, 0) = 0", "lgI2cWriteByteData(1, 6, 0) = 0",
                    "lgI2cWriteByteData(1, 7, 255) = 0", "lgI2cWriteByteData(1, 5, 0) = 0"}));
      expect_gpio4_never_driven(run);
    });
  }
}

TEST(LateDevices, Gpio4HeldAtStartIsClaimedOnceLetGo) {
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      const support::Run run = run_build(program, "held 4\nat 2 held 4 release\n");
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      EXPECT_EQ(run.out, support::startup_lines() + kReports);
      const std::vector<std::string> errors =
          level_build(program)
              ? std::vector<std::string>{"cat9555: cannot claim GPIO 4: GPIO busy",
                                         "cat9555: GPIO 4 claimed"}
              : std::vector<std::string>{"cat9555: cannot claim the alert on GPIO 4: GPIO busy",
                                         "cat9555: GPIO 4 claimed; alert armed"};
      EXPECT_EQ(run.program_errors(), errors) << run.err;
      // The input claim at start and at 1 s is refused, the one at 2 s works.
      EXPECT_EQ(run.calls("lgGpioClaimInput"),
                (std::vector<std::string>{"lgGpioClaimInput(0, 32, 4) = -79",
                                          "lgGpioClaimInput(0, 32, 4) = -79",
                                          "lgGpioClaimInput(0, 32, 4) = 0"}));
      // A line not claimed is not read: a read would claim it without its
      // pull-up.
      for (const support::TraceLine& line : run.trace) {
        if (line.call("lgGpioRead") != nullptr) {
          EXPECT_GE(line.time, 2.0) << line.event;
        }
      }
      expect_gpio4_never_driven(run);
    });
  }
}

constexpr const char* kCm5 = "Model\t\t: Raspberry Pi Compute Module 5 Rev 1.0\n";
constexpr const char* kPi3 = "Model\t\t: Raspberry Pi 3 Model B Plus Rev 1.3\n";

// The handle that lgGpiochipOpen of the chip gave last.
int handle_of(const support::Run& run, int chip) {
  int handle = -1;
  for (const support::TraceLine& line : run.trace) {
    const support::trace::Call* call = line.call("lgGpiochipOpen");
    if (call != nullptr && call->arg(0) == chip && call->result) {
      handle = static_cast<int>(*call->result);
    }
  }
  return handle;
}

TEST(LateDevices, AComputeModule5OnTheOlderNumberingUsesGpiochip4) {
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      const support::Run run = run_build(program, "chips cm5-old\n", kCm5);
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      EXPECT_EQ(run.out, support::startup_lines() + kReports);
      EXPECT_EQ(run.program_errors(),
                std::vector<std::string>{
                    "cat9555: gpiochip0 is not the header's chip (gpio-brcmstb@107d508500); "
                    "using gpiochip4, the header's chip (pinctrl-rp1)"})
          << run.err;
      // gpiochip0 is let go; every claim is of gpiochip4's line 4.
      const int header = handle_of(run, 4);
      ASSERT_GE(header, 0);
      EXPECT_EQ(run.count("lgGpiochipClose(0) = 0"), 1);
      int claims = 0;
      for (const support::TraceLine& line : run.trace) {
        const support::trace::Call* call = line.call();
        if (call == nullptr || call->name.rfind("lgGpio", 0) != 0) continue;
        if (call->name == "lgGpioClaimInput" || call->name == "lgGpioClaimAlert" ||
            call->name == "lgGpioRead") {
          ++claims;
          EXPECT_EQ(call->arg(0), header) << line.event;
        }
      }
      EXPECT_GT(claims, 0);
      expect_gpio4_never_driven(run);
    });
  }
}

// Where the probe's chip is the header's (a CM5 from 6.6.45, a Pi 3), the
// calls are those of the plain board but the one question of its label.
TEST(LateDevices, WhereTheProbesChipIsTheHeadersNothingMoves) {
  const struct {
    const char* chips;
    const char* cpuinfo;
  } cases[] = {{"chips cm5-new\n", kCm5}, {"chips pi3\n", kPi3}};
  for (const char* program : support::kBuilds) {
    for (const auto& c : cases) {
      support::check_row(std::string(c.chips) + program, [&] {
        const support::Run run = run_build(program, c.chips, c.cpuinfo);
        ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
        EXPECT_EQ(run.out, support::startup_lines() + kReports);
        EXPECT_TRUE(run.program_errors().empty()) << run.err;
        EXPECT_EQ(run.calls("lgGpiochipOpen"), std::vector<std::string>{"lgGpiochipOpen(0) = 0"});
        EXPECT_EQ(run.calls("lgGpioGetChipInfo").size(), 1U);
        EXPECT_TRUE(run.calls("lgGpiochipClose").empty());
        expect_gpio4_never_driven(run);
      });
    }
  }
}

// Not a Raspberry Pi: the chip opened is kept, and that is said once.
TEST(LateDevices, WithoutAHeaderChipTheChipOpenedIsKept) {
  const support::Run run = run_build(support::kAlertProgram, "chips 0=gpio-mockup-A:8\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.program_errors(),
            std::vector<std::string>{"cat9555: gpiochip0 is not the header's chip "
                                     "(gpio-mockup-A), and no chip here is; using gpiochip0"})
      << run.err;
  EXPECT_EQ(run.calls("lgGpiochipOpen").front(), "lgGpiochipOpen(0) = 0");
  EXPECT_TRUE(run.calls("lgGpiochipClose").empty());
  EXPECT_EQ(run.count("lgGpioClaimInput(0, 32, 4) = 0"), 1);
}

}  // namespace
