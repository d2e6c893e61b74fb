// The C client of the board's liblgpio.so.1 (client/lgpio_client.c), run
// through lgpio-sim as a Pi user's program would be: every row of it holds,
// and its trace shows that it called every one of lgpio's functions.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Blank lines and lines starting with # are skipped. The set drops duplicates and keeps the names
// sorted, so the failure message lists them in order.
std::set<std::string> lgpio_functions() {
  std::set<std::string> names;
  std::istringstream lines(support::read_file(LGPIO_FUNCTIONS));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#') names.insert(line);
  }
  return names;
}

// The functions a trace shows called: "T name(arguments) = result".
std::set<std::string> called(const std::string& trace) {
  std::set<std::string> names;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    // In "0 lgGpiochipOpen(0) = 0" the first space is at 1 and the first parenthesis at 16, so the
    // 14 characters between are the name. A line with no parenthesis, or with one before the
    // space, is no call.
    const size_t start = line.find(' ');
    const size_t open = line.find('(');
    if (start == std::string::npos || open == std::string::npos || open < start) continue;
    const std::string name = line.substr(start + 1, open - start - 1);
    // Event lines can hold a parenthesis too: "103000 alerts 1 (after 205 empty)" yields "alerts 1
    // ", which this prefix check drops.
    if (name.rfind("lg", 0) == 0) names.insert(name);
  }
  return names;
}

TEST(SharedLibraryClient, EveryFunctionAnswersAsLgpiosSourceSays) {
  const support::TempDir dir;
  support::Launch launch;
  launch.argv = {LGPIO_SIM_LAUNCHER,
                 "--scenario",
                 dir.write("scenario", "clock virtual\nregister-file 0x50 0x80=0x5a 0x80=0xa5\n"),
                 "--trace",
                 dir.file("trace"),
                 "--"};
  for (const std::string& word : support::program_argv(LGPIO_CLIENT)) launch.argv.push_back(word);
  launch.env = support::environment_with({}, {"LGPIO_SIM_", "LD_LIBRARY_PATH", "LG_WD", "LG_CD"});
  launch.limits.wall_s = 60;
  launch.limits.file_bytes = support::kFileLimitBytes;
  support::Child child(launch);
  const support::Outcome outcome = child.wait();
  EXPECT_TRUE(outcome.exited_with(0)) << outcome.describe() << "\n" << child.err();
  // The number of rows is left open, so the client can gain rows without a change here.
  EXPECT_NE(child.out().find(" rows, 0 failed\n"), std::string::npos) << child.out();
  EXPECT_EQ(child.out().find("FAIL"), std::string::npos) << child.out();

  // Read after wait(), once the client has ended and its trace is complete.
  const std::set<std::string> seen = called(support::read_file(dir.file("trace")));
  std::string missing;
  // Names are gathered before the check, so one failure lists them all. The check runs one way: a
  // traced name absent from the list does not fail.
  for (const std::string& name : lgpio_functions()) {
    if (seen.count(name) == 0) missing += " " + name;
  }
  EXPECT_TRUE(missing.empty()) << "never called:" << missing;
}

}  // namespace
