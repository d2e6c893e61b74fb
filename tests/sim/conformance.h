// lgpio's answers, one row a rule, for the board's API subset: what each
// row runs on, and the runner of a family's table. Each family of lgpio's
// functions has its table in a file of its own (conformance_*_test.cpp).
// Where lgpio's answer comes from the kernel's line request, a row follows
// the GPIO character device's rules (gpiolib-cdev) and says so.
#pragma once

#include <lgpio.h>

#include <functional>
#include <mutex>
#include <vector>

namespace conformance {

// Every row starts on a fresh board in virtual time with these handles.
constexpr int kChip = 0;    // gpiochip0
constexpr int kI2c = 1;     // bus 1, the expander at 0x27
constexpr int kSpi = 2;     // spidev0.0
constexpr int kOther = 3;   // gpiochip4: the same header chip, another handle
constexpr int kAbsent = 4;  // bus 1, nothing at 0x20
constexpr int kNextFree = 5;
constexpr int kLine = 17;    // a free header line
constexpr int kIntLine = 4;  // the expander's INT, pulled up on the board

// INT falls at 0.1 s when port 1 pin 3 is pulled low, and rises when the
// program reads port 1.
constexpr const char* kIntFalls = "at 0.1 p1.3 0\n";

// What the samples function was given.
struct Capture {
  std::mutex mutex;
  int calls = 0;
  std::vector<lgGpioAlert_t> records;
  int last_count = -1;

  static void callback(int count, lgGpioAlert_p alerts, void* userdata);
  int call_count();
  int record_count();
};

extern Capture* capture;  // the row's, installed before its set-up

// A rule whose call gives one answer.
struct Row {
  const char* rule;
  std::function<void()> setup;
  std::function<int()> call;
  int answer;
  const char* timeline = "";          // timed statements of the row's scenario
  const char* setup_statements = "";  // the board's set-up for the row
};

// A rule with more than one field to check: expect() checks each.
struct FieldsRow {
  const char* rule;
  std::function<void()> setup;
  std::function<void()> expect;
  const char* timeline = "";
  const char* setup_statements = "";
};

extern const std::function<void()> kNothing;

// How many calls of the samples function call() leads to.
int calls_made_by(const std::function<void()>& call);
// How many milliseconds of board time call() takes.
int elapsed_ms(const std::function<void()>& call);
// The samples function set, and an alert claimed on INT's line.
void arm(int flags, int edges);

// Runs each row on a fresh board, reporting every row that fails.
void check(const std::vector<Row>& rows);
void check(const std::vector<FieldsRow>& rows);

}  // namespace conformance
