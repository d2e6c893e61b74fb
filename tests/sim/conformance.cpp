/*
 * Runs tables of lgpio rules on the simulated board, each row on a board of its own. check()
 * passes a row to on_fresh_board(), which resets the board, opens the handles, points the global
 * capture at a local Capture, and runs the set-up before the checks. The samples function fills
 * that Capture, and the counting helpers read it under the same mutex. arm() and calls_made_by()
 * use capture, so they belong inside a row.
 */
#include "tests/sim/conformance.h"

#include <gtest/gtest.h>
#include <lgpio_sim.h>

#include <string>

#include "tests/support/check_row.h"

namespace conformance {

Capture* capture = nullptr;

const std::function<void()> kNothing = [] {};

void Capture::callback(int count, lgGpioAlert_p alerts, void* userdata) {
  auto* self = static_cast<Capture*>(userdata);
  std::lock_guard<std::mutex> lock(self->mutex);
  ++self->calls;
  self->last_count = count;
  for (int i = 0; i < count; ++i) self->records.push_back(alerts[i]);
}

int Capture::call_count() {
  std::lock_guard<std::mutex> lock(mutex);
  return calls;
}

int Capture::record_count() {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int>(records.size());
}

int calls_made_by(const std::function<void()>& call) {
  const int before = capture->call_count();
  call();
  return capture->call_count() - before;
}

int elapsed_ms(const std::function<void()>& call) {
  const uint64_t start = lguTimestamp();
  call();
  // Whole milliseconds, rounded down: 1'999'999 ns gives 1.
  return static_cast<int>((lguTimestamp() - start) / 1'000'000);
}

void arm(int flags, int edges) {
  lgGpioSetSamplesFunc(&Capture::callback, capture);
  ASSERT_EQ(lgGpioClaimAlert(kChip, flags, edges, kIntLine, -1), 0);
}

namespace {

// The row's board, its handles, its capture; then the row's own checks.
void on_fresh_board(const char* rule, const char* setup_statements, const char* timeline,
                    const std::function<void()>& setup, const std::function<void()>& checks) {
  support::check_row(rule, [&] {
    // The strings are joined as they stand, so each statement must bring its own newline; the
    // set-up statements go before the timed ones.
    lgpio_sim::reset({.scenario = std::string("clock virtual\nchips 0 4\n") + setup_statements +
                                  timeline,
                      .trace = false});
    // The lowest free handle is given first, so these opens must keep their order to match kChip
    // to kAbsent, 0 to 4.
    ASSERT_EQ(lgGpiochipOpen(0), kChip);
    ASSERT_EQ(lgI2cOpen(1, 0x27, 0), kI2c);
    ASSERT_EQ(lgSpiOpen(0, 0, 1000000, 0), kSpi);
    ASSERT_EQ(lgGpiochipOpen(4), kOther);
    ASSERT_EQ(lgI2cOpen(1, 0x20, 0), kAbsent);
    Capture row_capture;
    capture = &row_capture;
    setup();
    checks();
    lgpio_sim::reset();  // no call of the old board's thread outlives its capture
    capture = nullptr;
  });
}

}  // namespace

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    on_fresh_board(row.rule, row.setup_statements, row.timeline, row.setup,
                   [&] { EXPECT_EQ(row.call(), row.answer) << row.rule; });
  }
}

void check(const std::vector<FieldsRow>& rows) {
  for (const FieldsRow& row : rows) {
    on_fresh_board(row.rule, row.setup_statements, row.timeline, row.setup, row.expect);
  }
}

}  // namespace conformance
