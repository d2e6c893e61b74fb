// The worked example of docs/lgpio-sim.md, run as the page runs it: it
// prints and traces exactly what the page shows, and the page shows the
// example's source, scenario, output and trace as they are.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace {

std::string example(const std::string& name) {
  return support::read_file(std::string(DOCS_DIR) + "/examples/" + name);
}

TEST(DocsExample, PrintsAndTracesWhatThePageShows) {
  const support::TempDir dir;
  support::Launch launch;
  launch.argv = {LGPIO_SIM_LAUNCHER,
                 "--scenario",
                 std::string(DOCS_DIR) + "/examples/blink.scenario",
                 "--trace",
                 dir.file("blink.trace"),
                 "--"};
  for (const std::string& word : support::program_argv(LGPIO_DOCS_EXAMPLE)) {
    launch.argv.push_back(word);
  }
  launch.env = support::environment_with({}, {"LGPIO_SIM_", "LD_LIBRARY_PATH"});
  launch.limits.wall_s = 60;
  launch.limits.file_bytes = support::kFileLimitBytes;
  support::Child child(launch);
  const support::Outcome outcome = child.wait();
  ASSERT_TRUE(outcome.exited_with(0)) << outcome.describe() << "\n" << child.err();
  ASSERT_FALSE(example("blink.out").empty());
  EXPECT_EQ(child.out(), example("blink.out"));
  EXPECT_EQ(support::read_file(dir.file("blink.trace")), example("blink.trace"));

  const std::string page = support::read_file(std::string(DOCS_DIR) + "/lgpio-sim.md");
  for (const char* name : {"blink.c", "blink.scenario", "blink.out", "blink.trace"}) {
    EXPECT_NE(page.find(example(name)), std::string::npos) << "the page does not show " << name;
  }
  EXPECT_NE(page.find(child.err()), std::string::npos) << "the page does not show " << child.err();
}

}  // namespace
