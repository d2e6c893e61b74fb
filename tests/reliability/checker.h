// An independent checker of one run of the program on the simulated board:
// it reads the board's trace and the program's standard output and error,
// line by line, and lists every violation of the properties below.
//
//   (a) values:     the printed `port 1:X` lines are exactly the values that
//                   successful reads of register 1 imply: from last = 0xff,
//                   each successful read that differs from last is printed
//                   and becomes last; a failed read is never printed.
//   (b) holds:      every value port 1's pins hold (trace `P1 xx` lines) for
//                   two ticks (40 ms) or more while the bus answers (no
//                   failed transfer in that time, the expander on and
//                   powered, INT wired normally, no chatter) is read from port 1 within that
//                   time, or is the value printed last when the hold starts.
//   (c) inversions: register 2 (output port 0) is written after every 50th
//                   `lguSleep(0.02)`, the first at the 50th, with 255, 0,
//                   255, ... whatever the writes return.
//   (d) output:     standard output holds the probe line the trace's chip
//                   open implies, the `cfg_portN:X \r` lines its reads of
//                   registers 6 and 7 imply, then `port 1:X\r` lines, and
//                   nothing else; standard error holds only `cat9555: ` and
//                   `lgpio-sim: ` lines; `does not answer: REASON` and
//                   `answers again` alternate, one `does not answer` per run
//                   of consecutive failed transfers (negative results of
//                   lgI2cReadByteData and lgI2cWriteByteData) with the text
//                   of the run's first error, one `answers again` per run
//                   that the set-up ends (below); none when the I2C open
//                   failed (the program reports that open alone). Runs
//                   that come often are counted instead (`N more short
//                   failures`): then only the sum is checked, and each
//                   reason said is some run's first error.
//   (e) set-up:     a working transfer after failed ones is followed at
//                   once by the set-up: register 2 with the last value an
//                   inversion wrote (once one has), then 6 with 0, 7 with
//                   255, 5 with 0. If one of them fails the run of failures
//                   goes on, and the next working transfer starts the set-up
//                   again; once all worked, the run has ended. A read of
//                   port 1 that starts the set-up is no data for (a); one
//                   of register 6 or 7 only if its set-up fails (else the
//                   program reads the register again) for (d). Registers
//                   5, 6 and 7 are written nowhere else after start-up (the
//                   first tick's sleep), nor register 2 outside inversions.
//                   The set-up also follows at once a read of register 6
//                   after start-up that works and gives other than 0 (the
//                   expander lost its set-up without a failed transfer),
//                   and an I2C open that works after one that failed.
//
// Feed the three streams in any interleaving (each in its own order), then
// call finish(). Memory grows with the program's output, not with the trace.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/trace_line.h"

namespace reliability {

struct Properties {
  bool values = true;      // (a)
  bool holds = true;       // (b)
  bool inversions = true;  // (c)
  bool output = true;      // (d)
  bool setup = true;       // (e)
  // Holds while INT is stuck or unwired are not required when true.
  bool exempt_int_faults = true;
};

class Checker {
 public:
  explicit Checker(Properties properties = {});

  void trace_line(std::string_view line);
  void trace_event(const support::TraceLine& line);  // a line parsed already
  void out_line(std::string_view line);              // without its '\n'
  void err_line(std::string_view line);
  // Whole texts, split into lines.
  void trace_text(std::string_view text);
  void out_text(std::string_view text);
  void err_text(std::string_view text);

  // The violations, each starting with its property's letter, "(a) " ...;
  // empty when the run is good.
  std::vector<std::string> finish();

  int64_t trace_lines() const { return trace_lines_; }

 private:
  struct Hold {
    int64_t start_us = 0;
    int value = 0xff;  // -1: not known (after chatter)
    bool disturbed = false;
    bool read = false;  // a successful read of port 1 returned the value
    int last_at_start = 0xff;
  };

  void violation(char property, const std::string& text);
  void on_call(int64_t us, const support::trace::Call& call);
  void on_transfer(int64_t us, bool read, int reg, int value, int result);
  void start_setup();
  int64_t episode_reports() const;
  void close_hold(int64_t us);
  void open_hold(int64_t us, int value);
  void set_disturbance(int64_t us, bool& flag, bool on);
  bool disturbed() const;

  Properties properties_;
  std::map<char, std::vector<std::string>> violations_;
  std::map<char, int> dropped_;

  int64_t trace_lines_ = 0;
  int64_t now_us_ = 0;

  // (a): what the reads imply, and what was printed.
  int last_ = 0xff;
  std::vector<std::pair<uint8_t, int64_t>> implied_;  // value, time of its read
  std::vector<uint8_t> printed_;

  // (b)
  Hold hold_;
  bool device_off_ = false;
  bool power_off_ = false;
  bool int_fault_ = false;
  int chatters_ = 0;  // running

  // (c)
  int ticks_since_write_ = 0;
  int64_t writes_ = 0;

  // (d)
  std::string expected_probe_;
  std::vector<std::string> expected_cfg_;
  std::vector<std::string> out_header_;  // stdout lines before the first port 1 line
  bool port_lines_started_ = false;
  bool bus_open_ = true;  // lgI2cOpen gave a handle: failed transfers are reported
  bool failing_ = false;
  std::vector<std::pair<int, int64_t>> runs_;  // first error code of each run, run-length coded
  int64_t run_count_ = 0;
  std::map<int, std::string> error_texts_;
  std::vector<std::string> episode_lines_;  // reasons of `does not answer`, "" for `answers again`
  int64_t counted_ = 0;                     // runs counted instead of said

  // (e): the writes of the set-up still due, in order, as (register, value).
  std::vector<std::pair<int, int>> setup_due_;
  // A configuration line a read implies if the set-up it started fails.
  std::vector<std::string> pending_cfg_;
  bool started_ = false;  // the first tick's sleep has begun
};

// One-shot form over whole texts.
std::vector<std::string> check(std::string_view trace, std::string_view out, std::string_view err,
                               Properties properties = {});

// The violations as one text, one a line, for test messages.
std::string join(const std::vector<std::string>& violations);

}  // namespace reliability
