// The program linked as a Pi user's program is, against a shared
// liblgpio.so.1, and started through lgpio-sim, which puts the board's
// library before the system's: on every row of the fault table it prints,
// traces and draws exactly what the statically linked build does.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/reliability/fault_cases.h"
#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/program.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace {

using reliability::FaultCase;

struct Result {
  support::Outcome outcome;
  std::string out;
  std::string err;
  std::string trace;
  std::string vcd;
};

// Waits for the process to end before reading anything, since its output and the two files are
// complete only then. The paths must be the ones the launch itself was given, by environment or by
// option; nothing here ties them together.
Result finish(const support::Launch& launch, const std::string& trace, const std::string& vcd) {
  support::Child child(launch);
  Result result;
  result.outcome = child.wait();
  result.out = child.out();
  result.err = child.err();
  result.trace = support::read_file(trace);
  result.vcd = support::read_file(vcd);
  return result;
}

support::Launch bounded(support::Launch launch) {
  launch.limits.wall_s = reliability::kRunLimitSeconds;
  launch.limits.file_bytes = support::kFileLimitBytes;
  return launch;
}

class DynamicBuild : public testing::TestWithParam<FaultCase> {};

TEST_P(DynamicBuild, SameOutputTraceAndWaveformsAsTheStaticBuild) {
  const FaultCase& c = GetParam();
  // Holds the scenario, the fake cat and the output files of both runs, so it has to outlive them.
  const support::TempDir dir;
  const std::string scenario = dir.write("scenario", "clock virtual\n" + c.scenario);
  support::Settings shared;
  if (!c.cpuinfo.empty()) {
    support::write_fake_cat(dir, c.cpuinfo);
    shared = {{"PATH", support::path_with(dir.path())}};
  }

  // Extends a copy, because `shared` is used again for the dynamic run, which gets its scenario,
  // trace and VCD paths as launcher options instead.
  support::Settings static_settings = shared;
  static_settings.insert(static_settings.end(), {{"LGPIO_SIM_SCENARIO", scenario},
                                                 {"LGPIO_SIM_TRACE", dir.file("static.trace")},
                                                 {"LGPIO_SIM_VCD", dir.file("static.vcd")}});
  support::Launch static_run;
  static_run.argv = support::program_argv(support::kAlertProgram);
  static_run.env = support::environment_with(static_settings, {"LGPIO_SIM_"});
  const Result linked =
      finish(bounded(static_run), dir.file("static.trace"), dir.file("static.vcd"));

  support::Launch dynamic_run;
  dynamic_run.argv = {LGPIO_SIM_LAUNCHER,
                      "--scenario",
                      scenario,
                      "--trace",
                      dir.file("dynamic.trace"),
                      "--vcd",
                      dir.file("dynamic.vcd"),
                      "--"};
  // Everything after "--" is the program's own command line.
  for (const std::string& word : support::program_argv(CAT9555_DYNAMIC_PROGRAM)) {
    dynamic_run.argv.push_back(word);
  }
  // Nothing of this process's own reaches the loader or the board.
  dynamic_run.env = support::environment_with(shared, {"LGPIO_SIM_", "LD_LIBRARY_PATH"});
  const Result loaded =
      finish(bounded(dynamic_run), dir.file("dynamic.trace"), dir.file("dynamic.vcd"));

  // Two runs that failed alike would compare equal, so both must have exited with 0 first.
  ASSERT_TRUE(linked.outcome.exited_with(0)) << linked.outcome.describe() << "\n" << linked.err;
  ASSERT_TRUE(loaded.outcome.exited_with(0)) << loaded.outcome.describe() << "\n" << loaded.err;
  // The comparison means something: both runs traced and drew the row.
  ASSERT_NE(linked.trace.find("lgI2cOpen(1, 39, 0)"), std::string::npos) << linked.trace;
  // $enddefinitions closes the header of a VCD file. It is sought in the static run only, because
  // the comparison below carries it over to the other.
  ASSERT_NE(linked.vcd.find("$enddefinitions"), std::string::npos);
  EXPECT_EQ(loaded.out, linked.out);
  EXPECT_EQ(loaded.err, linked.err);
  // EXPECT_TRUE keeps a mismatch to a short message, where EXPECT_EQ would print both texts.
  EXPECT_TRUE(loaded.trace == linked.trace) << "the traces differ";
  EXPECT_TRUE(loaded.vcd == linked.vcd) << "the waveforms differ";
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, and the names must
// be unique: "pi 5, chip 4 only" becomes "pi_5__chip_4_only", and two rows that differ only in
// punctuation would clash.
std::string row_name(const testing::TestParamInfo<FaultCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // isalnum is undefined for a negative char, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(FaultTable, DynamicBuild, testing::ValuesIn(reliability::fault_table()),
                         row_name);

}  // namespace
