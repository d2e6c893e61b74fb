// Failures: no GPIO chip, no I2C bus, the expander absent, lost and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

struct FailureCase {
  const char* name;
  std::string scenario;
  std::string out;
  std::vector<std::string> errors;
};

TEST(Failures, ReportedOnStandardErrorNeverAsData) {
  const std::string cfg = support::startup_lines();
  const FailureCase cases[] = {
      {"expander absent from the start",
       "at 0 device off\nat 1 p1 0xfe\nat 1.5 end\n",
       "open pi gpiochip\n",
       {"cat9555: expander 0x27 on I2C bus 1 does not answer: i2c write failed",
        "cat9555: cannot read configuration port 0 (register 6): i2c read failed",
        "cat9555: cannot read configuration port 1 (register 7): i2c read failed"}},
      {"one failed configuration read",
       "at 0 fail 1 reads\nat 0.5 end\n",
       "open pi gpiochip\ncfg_port1:ff \r\n",
       {"cat9555: expander 0x27 on I2C bus 1 does not answer: i2c read failed",
        "cat9555: cannot read configuration port 0 (register 6): i2c read failed",
        "cat9555: expander 0x27 on I2C bus 1 answers again; configured again"}},
      {"expander lost and back",
       "at 1 p1 0xfe\nat 2.01 device off\nat 3 p1 0x05\nat 4 device on\nat 4.5 end\n",
       cfg + "port 1:fe\r\nport 1:5\r\n",
       {"cat9555: expander 0x27 on I2C bus 1 does not answer: i2c read failed",
        "cat9555: expander 0x27 on I2C bus 1 answers again; configured again"}},
      {"failed reads of port 1",
       "at 1 fail 3 reads\nat 1 p1 0x21\nat 1.5 end\n",
       cfg + "port 1:21\r\n",
       {"cat9555: expander 0x27 on I2C bus 1 does not answer: i2c read failed",
        "cat9555: expander 0x27 on I2C bus 1 answers again; configured again"}},
      // The bus takes handle 0 when no chip holds it: still an open bus.
      {"no chip, the expander silent on the bus at handle 0",
       "chips none\nat 0 device off\nat 1.5 end\n",
       "gpiochip0 open failed\n",
       {"cat9555: cannot open the GPIO chip: can not open gpiochip",
        "cat9555: cannot claim the alert on GPIO 4: unknown handle",
        "cat9555: expander 0x27 on I2C bus 1 does not answer: i2c write failed",
        "cat9555: cannot read configuration port 0 (register 6): i2c read failed",
        "cat9555: cannot read configuration port 1 (register 7): i2c read failed"}},
      {"no I2C bus: the open's failure alone",
       "i2c-bus off\nat 1 p1 0xfe\nat 1.5 end\n",
       "open pi gpiochip\n",
       {"cat9555: cannot open I2C bus 1 address 0x27: bad I2C bus"}},
  };
  for (const auto& c : cases) {
    support::check_row(c.name, [&] {
      const support::Run run = support::run("clock virtual\n" + c.scenario);
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.program_errors(), c.errors) << run.err;
    });
  }
}

// Without a bus the transfers are still made and fail on every tick, as with
// an absent device on an open bus; only the second says "does not answer".
TEST(Failures, NoI2cBusTransfersFailUnreported) {
  const std::string inputs = "at 1 p1 0xfe\nat 1.5 end\n";
  const support::Run no_bus = support::run("clock virtual\ni2c-bus off\n" + inputs);
  const support::Run no_device = support::run("clock virtual\nat 0 device off\n" + inputs);
  ASSERT_EQ(no_bus.exit_status, 0) << no_bus.err;
  ASSERT_EQ(no_device.exit_status, 0) << no_device.err;
  EXPECT_EQ(no_bus.count("lgI2cWriteByteData(-29, 2, 255) = -5"), 1);
  EXPECT_GE(no_bus.count("lgI2cReadByteData(-29, 1) = -5"), 50);
  EXPECT_GE(no_device.count("lgI2cReadByteData(1, 1) = -42"), 50);
  EXPECT_EQ(no_bus.program_errors(),
            std::vector<std::string>{"cat9555: cannot open I2C bus 1 address 0x27: bad I2C bus"});
  ASSERT_FALSE(no_device.program_errors().empty());
  EXPECT_EQ(no_device.program_errors().front(),
            "cat9555: expander 0x27 on I2C bus 1 does not answer: i2c write failed");
}

TEST(Failures, NoGpioChipStillConfiguresAndInvertsPort0) {
  const support::Run run = support::run("clock virtual\nchips none\nat 2.2 end\n");
  ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
  EXPECT_EQ(run.out, support::startup_lines("gpiochip0 open failed"));
  EXPECT_EQ(
      run.program_errors(),
      (std::vector<std::string>{"cat9555: cannot open the GPIO chip: can not open gpiochip",
                                "cat9555: cannot claim the alert on GPIO 4: unknown handle"}));
  // The I2C device takes the lowest free handle, 0, as no chip holds it.
  EXPECT_EQ(run.count("lgI2cWriteByteData(0, 6, 0) = 0"), 1);
  EXPECT_EQ(run.count("lgI2cWriteByteData(0, 7, 255) = 0"), 1);
  EXPECT_EQ(run.count("lgI2cWriteByteData(0, 2, 255) = 0"), 1);
  EXPECT_EQ(run.count("lgI2cWriteByteData(0, 2, 0) = 0"), 1);
  EXPECT_TRUE(run.calls("lgI2cReadByteData", {"0", "1"}).empty());
}

// Standard output on a full device: every report is lost, the loss is said
// once on standard error, and the program goes on ticking and inverting
// port 0 to the end. Both ways of watching INT.
TEST(Failures, LostReportsAreSaidOnceOnStandardError) {
  for (const char* program : support::kBuilds) {
    support::check_row(program, [&] {
      support::Options options;
      options.program = program;
      options.scenario = "clock virtual\nat 3.5 end\n";
      options.out = support::Stream::file("/dev/full");
      const support::Run run = support::run(options);
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      EXPECT_EQ(run.program_errors(),
                std::vector<std::string>{
                    "cat9555: cannot write to standard output: No space left on device"});
      // Port 0 kept its inversions at ticks 50, 100 and 150, port 1 was read
      // as it followed, and the ticks went on to the end.
      EXPECT_EQ(run.count("lgI2cWriteByteData(1, 2, 255) = 0"), 2);
      EXPECT_EQ(run.count("lgI2cWriteByteData(1, 2, 0) = 0"), 1);
      EXPECT_GE(run.count("lgI2cReadByteData(1, 1) = 0"), 1);
      EXPECT_GE(run.count("lguSleep(0.02)"), 170);
    });
  }
}

}  // namespace
