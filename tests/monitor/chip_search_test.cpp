// The header's chip on every kernel: where the probe's chip does not
// open, the program takes the first chip whose label is the header's, and
// reports every press there, in both builds; where it opens, every call
// and line is as it was before there was a search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/check_row.h"
#include "tests/support/program.h"

namespace {

using support::kBuilds;
constexpr const char* kPi5 = "Model\t\t: Raspberry Pi 5 Model B Rev 1.0\n";
constexpr const char* kPi4 = "Model\t\t: Raspberry Pi 4 Model B Rev 1.5\n";

// Three presses on port 1 with the loopback cable out.
constexpr const char* kPresses =
    "at 0.5 wiring off\nat 1.5 p1.0 0\nat 2.5 p1.0 release\nat 3.5 p1.3 0\nat 4 end\n";
constexpr const char* kReports = "port 1:fe\r\nport 1:ff\r\nport 1:f7\r\n";

support::Run run_on(const char* program, const std::string& chips, const char* cpuinfo) {
  const support::TempDir dir;
  support::write_fake_cat(dir, cpuinfo);
  support::Options options;
  options.program = program;
  options.scenario = "clock virtual\n" + chips + "\n" + kPresses;
  options.env = {{"PATH", support::path_with(dir.path())}};
  return support::run(options);
}

// The run's trace events, the answer to the chip's label left out: the
// layouts' chips and the plain ones differ in it.
std::vector<std::string> without_chip_info(const support::Run& run) {
  std::vector<std::string> events;
  for (const std::string& event : run.events()) {
    if (event.rfind("lgGpioGetChipInfo(", 0) != 0) events.push_back(event);
  }
  return events;
}

std::vector<std::string> failed_opens(int from, int to) {
  std::vector<std::string> opens;
  for (int chip = from; chip <= to; ++chip) {
    if (chip != 4) opens.push_back("lgGpiochipOpen(" + std::to_string(chip) + ") = -78");
  }
  return opens;
}

struct Search {
  const char* name;
  const char* chips;
  std::vector<std::string> opens;
  int closes;  // of chips that are not the header's
  const char* note;
};

TEST(ChipSearch, TakesTheFirstChipWithTheHeadersLabel) {
  std::vector<std::string> two_digit{"lgGpiochipOpen(4) = -78"};
  for (const std::string& open : failed_opens(0, 10)) two_digit.push_back(open);
  for (int chip = 11; chip <= 15; ++chip) {
    two_digit.push_back("lgGpiochipOpen(" + std::to_string(chip) + ") = 0");
  }
  const Search cases[] = {
      {"pi 5 from 6.6.45 without the link",
       "chips pi5-no-link",
       {"lgGpiochipOpen(4) = -78", "lgGpiochipOpen(0) = 0"},
       0,
       "cat9555: no gpiochip4 on this kernel; using gpiochip0, the header's chip (pinctrl-rp1)"},
      {"pi 5 with two-digit chips", "chips pi5-two-digit", two_digit, 4,
       "cat9555: no gpiochip4 on this kernel; using gpiochip15, the header's chip (pinctrl-rp1)"},
      {"a pi 4's chip behind another of its own",
       "chips 1=raspberrypi-exp-gpio:8 2=pinctrl-bcm2711:58",
       {"lgGpiochipOpen(4) = -78", "lgGpiochipOpen(0) = -78", "lgGpiochipOpen(1) = 0",
        "lgGpiochipOpen(2) = 0"},
       1,
       "cat9555: no gpiochip4 on this kernel; using gpiochip2, the header's chip "
       "(pinctrl-bcm2711)"},
  };
  for (const char* program : kBuilds) {
    for (const Search& c : cases) {
      support::check_row(std::string(c.name) + ", " + program, [&] {
        const support::Run run = run_on(program, c.chips, kPi5);
        ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
        EXPECT_EQ(run.out, support::startup_lines("gpiochip4 open failed") + kReports);
        EXPECT_EQ(run.program_errors(), std::vector<std::string>{c.note});
        EXPECT_EQ(run.calls("lgGpiochipOpen"), c.opens);
        EXPECT_EQ(run.calls("lgGpiochipClose"),
                  std::vector<std::string>(c.closes, "lgGpiochipClose(0) = 0"));
        // One question a chip, each of them open.
        EXPECT_EQ(run.calls("lgGpioGetChipInfo").size(), static_cast<size_t>(c.closes + 1));
        // GPIO 4 is claimed on the header's chip, through the handle kept.
        int claims = 0;
        for (const support::TraceLine& line : run.trace) {
          const support::trace::Call* call = line.call();
          if (call == nullptr || call->name.rfind("lgGpioClaim", 0) != 0) continue;
          ++claims;
          EXPECT_EQ(call->arg(0), 0) << line.event;
          EXPECT_EQ(call->result, 0) << line.event;
        }
        EXPECT_GT(claims, 0);
      });
    }
  }
}

// No chip with the header's label: the probe's failure stands, and every
// chip the search opened is closed again.
TEST(ChipSearch, WithoutTheHeadersChipTheFailureStands) {
  for (const char* program : kBuilds) {
    support::check_row(program, [&] {
      const support::Run run =
          run_on(program, "chips 10=gpio-brcmstb@107d508500:32 11=gpio-brcmstb@107d508520:4", kPi5);
      ASSERT_EQ(run.exit_status, 0) << run.ending() << "\n" << run.err;
      EXPECT_EQ(run.out, support::startup_lines("gpiochip4 open failed"));
      std::vector<std::string> opens{"lgGpiochipOpen(4) = -78"};
      for (const std::string& open : failed_opens(0, 9)) opens.push_back(open);
      opens.push_back("lgGpiochipOpen(10) = 0");
      opens.push_back("lgGpiochipOpen(11) = 0");
      for (const std::string& open : failed_opens(12, 63)) opens.push_back(open);
      EXPECT_EQ(run.calls("lgGpiochipOpen"), opens);
      EXPECT_EQ(run.calls("lgGpiochipClose"),
                std::vector<std::string>(2, "lgGpiochipClose(0) = 0"));
      ASSERT_FALSE(run.program_errors().empty());
      EXPECT_EQ(run.program_errors()[0],
                "cat9555: cannot open the GPIO chip: can not open gpiochip");
    });
  }
}

// Where the probe's chip opens and is the header's, nothing changes but the
// one question of its label: the same calls, the same trace, the same lines
// as on the board's plain chips of before.
TEST(ChipSearch, WhereTheProbesChipOpensNothingChanges) {
  const struct {
    const char* layout;
    const char* plain;
    const char* cpuinfo;
    const char* first_line;
    const char* lines;  // and the label, as the one question gives them
  } cases[] = {
      {"chips pi4", "chips 0", kPi4, "open pi gpiochip",
       "58 name \"gpiochip0\" label \"pinctrl-bcm2711\""},
      {"chips pi5-old", "chips 0 4", kPi5, "open pi 5 gpiochip",
       "54 name \"gpiochip4\" label \"pinctrl-rp1\""},
      {"chips pi5-link", "chips 0 4", kPi5, "open pi 5 gpiochip",
       "54 name \"gpiochip0\" label \"pinctrl-rp1\""},
  };
  for (const char* program : kBuilds) {
    for (const auto& c : cases) {
      support::check_row(std::string(c.layout) + ", " + program, [&] {
        const support::Run layout = run_on(program, c.layout, c.cpuinfo);
        const support::Run plain = run_on(program, c.plain, c.cpuinfo);
        ASSERT_EQ(layout.exit_status, 0) << layout.ending() << "\n" << layout.err;
        EXPECT_EQ(layout.out, support::startup_lines(c.first_line) + kReports);
        EXPECT_EQ(layout.out, plain.out);
        EXPECT_EQ(without_chip_info(layout), without_chip_info(plain));
        EXPECT_TRUE(layout.program_errors().empty()) << layout.err;
        const auto info = layout.calls("lgGpioGetChipInfo");
        ASSERT_EQ(info.size(), 1U);
        EXPECT_EQ(info[0].rfind(std::string("lgGpioGetChipInfo(0, ptr) = 0 lines ") + c.lines, 0),
                  0U)
            << info[0];
      });
    }
  }
}

}  // namespace
