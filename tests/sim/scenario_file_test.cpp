// The scenario file's loading: each failure thrown with its reason, a
// failed call's errno in a std::system_error, and a good file parsed.
#include "sim/scenario/scenario_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace {

// The file is named but not created, so the read fails with ENOENT.
TEST(ScenarioFile, ACallThatFailsThrowsItsErrno) {
  const support::TempDir dir("scenario-file");
  const std::string missing = dir.file("missing");
  // Caught by hand because the code, the category and the text are all checked, not just the type.
  try {
    sim::scenario_text(missing.c_str());
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_EQ(error.code().category(), std::generic_category());
    // The standard library appends the errno's own text after the message that the loader
    // supplies.
    EXPECT_EQ(std::string(error.what()), missing + ": cannot read: No such file or directory");
  }
}

TEST(ScenarioFile, WhatMayNotBeReadIsRefusedWithoutAnErrno) {
  const support::TempDir dir("scenario-file");
  const std::string large = dir.write("large", "");
  // Extends the empty file to one byte past the limit without writing 16 MiB of data.
  ASSERT_EQ(truncate(large.c_str(), sim::kLargestScenario + 1), 0);
  const std::string fifo = dir.file("fifo");
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.path(), dir.path() + ": a directory, not a regular file"},
      {fifo, fifo + ": a FIFO, not a regular file"},
      {large, large + ": 16777217 bytes, more than the 16777216 a scenario may have"},
  };
  for (const auto& c : cases) {
    try {
      sim::scenario_text(c.path.c_str());
      // Reached only if the call returns normally.
      ADD_FAILURE() << c.path << ": no exception";
    } catch (const std::system_error& error) {
      // This handler must stand before the next: std::system_error derives from
      // std::runtime_error, so in the other order an unwanted errno would be taken for a plain
      // refusal.
      ADD_FAILURE() << c.path << ": an errno where none failed: " << error.what();
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// Loading joins reading and parsing: a parse fault comes out as std::invalid_argument, with the
// file's path where the parser's own tests have a short name, then the line, here 2.
TEST(ScenarioFile, AGoodFileIsParsedAndABadOneNamesItsLine) {
  const support::TempDir dir("scenario-file");
  const std::string good = dir.write("good", "clock virtual\naddress 0x21\nat 1 p1 0xfe\n");
  const sim::Scenario scenario = sim::load_scenario(good.c_str());
  EXPECT_TRUE(scenario.virtual_time);
  EXPECT_EQ(scenario.expander_address, 0x21);
  EXPECT_EQ(scenario.timeline.size(), 1U);
  const std::string bad = dir.write("bad", "clock virtual\nclock sideways\n");
  try {
    sim::load_scenario(bad.c_str());
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), bad + ":2: 'clock' takes 'real' or 'virtual'");
  }
}

}  // namespace
