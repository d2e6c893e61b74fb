/*
 * Replays a run's trace through a model of what the program has to do, then compares that model
 * with the lines the program printed. Calls in the trace become transfers, and these, together
 * with port levels and scenario commands, update the current hold, the inversion count, the run of
 * failures and the set-up writes still due. Breaches of (b), (c) and (e) are recorded as events
 * arrive, while printed lines are mostly sorted and stored, because (a) and much of (d) need both
 * sides complete. finish() therefore comes last, and only once per Checker, since it adds its
 * findings to the same lists.
 */
#include "tests/reliability/checker.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/trace_line.h"

namespace reliability {

namespace {

constexpr int kTicksPerInversion = 50;
constexpr int64_t kHoldUs = 40000;  // two ticks
// Later violations of the same property are only counted, so one repeating fault cannot flood the
// result or memory.
constexpr size_t kMaxPerProperty = 10;

constexpr std::string_view kNoAnswer = "cat9555: expander 0x27 on I2C bus 1 does not answer: ";
constexpr std::string_view kAnswers =
    "cat9555: expander 0x27 on I2C bus 1 answers again; configured again";
constexpr std::string_view kCounted = "cat9555: expander 0x27 on I2C bus 1: ";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

std::string seconds(int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(us) / 1e6);
  return text;
}

std::string cfg_line(int reg, int value) {
  return "cfg_port" + std::to_string(reg - 6) + ":" + hex(value) + " \r";
}

// The value of a line "PREFIX%xSUFFIX" printed by the program, or -1 when
// the line is not of that form exactly.
int printed_value(std::string_view line, std::string_view prefix, std::string_view suffix) {
  // The extra 1 demands at least one digit and keeps prefix and suffix from overlapping in a short
  // line.
  if (!starts_with(line, prefix) || line.size() < prefix.size() + suffix.size() + 1) return -1;
  if (line.substr(line.size() - suffix.size()) != suffix) return -1;
  const std::string digits(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 16);
  // Printing the value again and comparing rejects what strtol tolerates: "0F" parses to 15, but
  // hex(15) is "f", so the line does not match. Leading blanks, signs, "0x" and upper case fail in
  // the same way.
  if (*end != '\0' || value < 0 || value > 0xff || hex(static_cast<int>(value)) != digits)
    return -1;
  return static_cast<int>(value);
}

}  // namespace

Checker::Checker(Properties properties) : properties_(properties) {}

void Checker::violation(char property, const std::string& text) {
  // A letter other than a to d falls through to the set-up switch. A property switched off records
  // nothing, not even a dropped count.
  const bool on = property == 'a'   ? properties_.values
                  : property == 'b' ? properties_.holds
                  : property == 'c' ? properties_.inversions
                  : property == 'd' ? properties_.output
                                    : properties_.setup;
  if (!on) return;
  auto& list = violations_[property];
  if (list.size() < kMaxPerProperty) {
    list.push_back(std::string("(") + property + ") " + text);
  } else {
    ++dropped_[property];
  }
}

// Chatter is a count because several can overlap; the other causes are plain flags. A stuck or
// unwired INT excuses a hold only while exempt_int_faults is set.
bool Checker::disturbed() const {
  return device_off_ || power_off_ || chatters_ > 0 ||
         (int_fault_ && properties_.exempt_int_faults);
}

// Judges the hold that ends at us but leaves hold_ as it is, so callers open the next one
// themselves. A value of -1 is unknown and is never judged. A hold of exactly 40000 us already
// counts, and one equal to the last value read when it began needs no new read.
void Checker::close_hold(int64_t us) {
  const Hold& h = hold_;
  if (!h.disturbed && h.value >= 0 && us - h.start_us >= kHoldUs && !h.read &&
      h.last_at_start != h.value) {
    violation('b', "port 1 held " + hex(h.value) + " from " + seconds(h.start_us) + " to " +
                       seconds(us) + " s while the bus answered, but no read returned it");
  }
}

// Takes last_ and the disturbance as they are now; a later failed transfer can still mark the hold
// disturbed.
void Checker::open_hold(int64_t us, int value) {
  hold_ = Hold{us, value, disturbed(), false, last_};
}

// The order matters: the old hold is closed before the flag changes, so the new state cannot
// excuse or condemn it, and the next hold opens afterwards so that it picks the flag up. The pin
// value carries over, but its 40 ms start again.
void Checker::set_disturbance(int64_t us, bool& flag, bool on) {
  close_hold(us);
  flag = on;
  open_hold(us, hold_.value);
}

void Checker::on_transfer(int64_t us, bool read, int reg, int value, int result) {
  const std::string what = std::string(read ? "read of register " : "write of register ") +
                           std::to_string(reg) + (read ? "" : " with " + std::to_string(value)) +
                           " at " + seconds(us) + " s";
  if (!setup_due_.empty()) {
    // Within the set-up: each transfer is its next write.
    const auto [due_reg, due_value] = setup_due_.front();
    // After a mismatch the transfer is not dropped: it goes on below as an ordinary one. With
    // failing_ cleared, a failed transfer here starts a new run.
    if (read || reg != due_reg || value != due_value) {
      // Counted once; from here on the run is taken as ended.
      violation('e', what + " where the set-up's write of register " + std::to_string(due_reg) +
                         " with " + std::to_string(due_value) + " was due");
      setup_due_.clear();
      pending_cfg_.clear();
      failing_ = false;
    } else if (result < 0) {
      // The run of failures goes on; a configuration read that ended it
      // is printed as it was read.
      setup_due_.clear();
      expected_cfg_.insert(expected_cfg_.end(), pending_cfg_.begin(), pending_cfg_.end());
      pending_cfg_.clear();
      // A failed write means the bus did not answer throughout this hold, so the hold is no longer
      // required to be read.
      hold_.disturbed = true;
      return;
    } else {
      // Expected writes leave here, so the set-up's write of register 2 touches neither writes_
      // nor ticks_since_write_, and the stray-write test for registers 5 to 7 does not see them.
      setup_due_.erase(setup_due_.begin());
      if (setup_due_.empty()) {
        failing_ = false;
        pending_cfg_.clear();  // read again after the set-up
      }
      return;
    }
  }
  if (result < 0) {
    hold_.disturbed = true;
    // Only the first failure of a run is recorded, and none while the I2C open has failed, since
    // no report is due then.
    if (!failing_ && bus_open_) {
      failing_ = true;
      ++run_count_;
      // Equal neighbours share one entry to save memory: runs whose first errors are -5, -5, -7
      // become (-5, 2), (-7, 1). finish() walks the entries in this order.
      if (runs_.empty() || runs_.back().first != result) {
        runs_.emplace_back(result, 1);
      } else {
        ++runs_.back().second;
      }
    }
  }
  // The transfer that ends a run starts the set-up; a read it made came
  // before the set-up and is no data.
  const bool ends_run = result >= 0 && failing_;
  if (ends_run && read) {
    // The line is held back because its fate depends on the set-up: it is dropped if all writes
    // work and expected if one fails.
    if ((reg == 6 || reg == 7) && !started_) pending_cfg_.push_back(cfg_line(reg, result));
    return start_setup();
  }

  if (read && result >= 0) {
    if (reg == 1) {
      // This comes before the comparison with last_, because a read that returns an already known
      // value still satisfies the hold.
      if (result == hold_.value) hold_.read = true;
      // Only changes are expected in print. Starting from 0xff, reads of ff, fe, fe, ff imply two
      // lines, fe and ff.
      if (result != last_) {
        implied_.emplace_back(static_cast<uint8_t>(result), us);
        last_ = result;
      }
    } else if ((reg == 6 || reg == 7) && !started_) {
      expected_cfg_.push_back(cfg_line(reg, result));
    } else if (reg == 6 && result != 0) {
      // The read-back of a lost set-up: the set-up follows at once.
      return start_setup();
    }
  }

  if (!read && started_ && reg >= 5 && reg <= 7) {
    violation('e', what + " outside start-up and the set-up after failures");
  }
  if (!read && reg == 2) {
    // Derived from the count of inversions so far: 0 gives 255, 1 gives 0, 2 gives 255. A wrong
    // value does not shift what is expected next.
    const int expected = writes_ % 2 == 0 ? 255 : 0;
    if (ticks_since_write_ != kTicksPerInversion) {
      violation('c', "port 0 written at " + seconds(us) + " s after " +
                         std::to_string(ticks_since_write_) + " ticks, not " +
                         std::to_string(kTicksPerInversion));
    }
    if (value != expected) {
      violation('c', "port 0 written with " + std::to_string(value) + " at " + seconds(us) +
                         " s, not " + std::to_string(expected));
    }
    // Counted whatever the write returned, since the inversion schedule goes on through failures.
    ++writes_;
    ticks_since_write_ = 0;
  }
  // A write that ends a run starts the set-up only here, after writes_ has been raised. If the
  // first inversion ends the run, writes_ is 1 and the set-up must begin with register 2 and 255,
  // the value just written.
  if (ends_run) start_setup();
}

void Checker::start_setup() {
  // Before the first inversion register 2 is left out, giving three writes instead of four. An odd
  // count means the last inversion wrote 255, an even one 0.
  if (writes_ > 0) setup_due_.emplace_back(2, writes_ % 2 == 1 ? 255 : 0);
  setup_due_.insert(setup_due_.end(), {{6, 0}, {7, 255}, {5, 0}});
}

void Checker::trace_line(std::string_view line) {
  // Lines the parser does not accept are skipped and not counted in trace_lines_.
  if (const auto parsed = support::parse_trace_line(line)) trace_event(*parsed);
}

void Checker::trace_event(const support::TraceLine& line) {
  ++trace_lines_;
  const int64_t us = line.us;
  // Kept so that finish() can close the last hold at the time of the last event.
  now_us_ = us;

  if (const support::trace::Call* call = line.call()) return on_call(us, *call);
  if (const auto* levels = line.as<support::trace::PortLevels>()) {
    if (levels->port != 1) return;
    // Each port 1 line starts a new hold, even if it repeats the value.
    close_hold(us);
    open_hold(us, levels->levels);
    return;
  }
  if (const auto* error = line.as<support::trace::ErrorText>()) {
    error_texts_[error->error] = error->text;
    return;
  }
  if (const auto* statement = line.as<support::trace::Scenario>()) {
    const std::string& command = statement->command;
    if (command == "device off") return set_disturbance(us, device_off_, true);
    if (command == "device on") return set_disturbance(us, device_off_, false);
    if (command == "power off") return set_disturbance(us, power_off_, true);
    if (command == "power on") return set_disturbance(us, power_off_, false);
    if (command == "int stuck" || command == "int unwired") {
      return set_disturbance(us, int_fault_, true);
    }
    if (command == "int normal") return set_disturbance(us, int_fault_, false);
    // A chatter on a pin that already chatters ends the one before, whose
    // end line comes after the new one's start.
    if (starts_with(command, "chatter ")) {
      // As in set_disturbance, the old hold is closed before the count rises and the new one
      // opened after it.
      close_hold(us);
      ++chatters_;
      open_hold(us, hold_.value);
    }
    return;
  }
  if (line.as<support::trace::ChatterEnd>() != nullptr) {
    // The pin levels during chatter are not traced: the value is not known
    // until the next P1 line.
    close_hold(us);
    --chatters_;
    open_hold(us, -1);
  }
}

void Checker::on_call(int64_t us, const support::trace::Call& call) {
  if (call.name == "lguSleep") {
    // Only the 0.02 second sleep is a tick; other sleeps neither advance the count nor end
    // start-up.
    if (call.args != std::vector<std::string>{"0.02"}) return;
    started_ = true;
    // Equality, not "greater than", reports a missing write once, at tick 51, instead of at every
    // later tick. A write that then comes late is reported again when it arrives.
    if (++ticks_since_write_ == kTicksPerInversion + 1) {
      violation('c', "no write of port 0 after " + std::to_string(kTicksPerInversion) +
                         " ticks, at " + seconds(us) + " s");
    }
    return;
  }
  // The calls below are judged by their result, so one without a result is ignored. The sleep
  // needs none and is handled above.
  if (!call.result) return;
  const auto result = static_cast<int>(*call.result);
  if (call.name == "lgI2cReadByteData" && call.args.size() == 2) {
    on_transfer(us, true, static_cast<int>(call.arg(1)), 0, result);
  } else if (call.name == "lgI2cWriteByteData" && call.args.size() == 3) {
    on_transfer(us, false, static_cast<int>(call.arg(1)), static_cast<int>(call.arg(2)), result);
  } else if (call.name == "lgI2cOpen") {
    // A bus that opens after a failed open is set up at once.
    if (result >= 0 && !bus_open_) start_setup();
    bus_open_ = result >= 0;
  } else if (call.name == "lgGpiochipOpen" && expected_probe_.empty() && call.args.size() == 1) {
    const bool pi5 = call.arg(0) == 4;
    expected_probe_ = result >= 0 ? (pi5 ? "open pi 5 gpiochip" : "open pi gpiochip")
                                  : (pi5 ? "gpiochip4 open failed" : "gpiochip0 open failed");
  }
}

void Checker::out_line(std::string_view line) {
  // The caller removed only the '\n', so the '\r' is still part of the line and is required.
  const int port = printed_value(line, "port 1:", "\r");
  if (port >= 0) {
    port_lines_started_ = true;
    printed_.push_back(static_cast<uint8_t>(port));
    return;
  }
  const bool probe = line == "open pi gpiochip" || line == "open pi 5 gpiochip" ||
                     line == "gpiochip0 open failed" || line == "gpiochip4 open failed" ||
                     line == "The Raspberry PI model is not determine!";
  const bool cfg = printed_value(line, "cfg_port0:", " \r") >= 0 ||
                   printed_value(line, "cfg_port1:", " \r") >= 0;
  if (!probe && !cfg) {
    violation('d', "standard output holds a line that is not the program's: \"" +
                       std::string(line) + "\"");
  } else if (port_lines_started_) {
    // Header lines are valid only before the first port 1 line; a late one is reported and kept
    // out of out_header_.
    violation('d', "standard output holds \"" + std::string(line) + "\" after port 1 lines");
  } else {
    out_header_.emplace_back(line);
  }
}

void Checker::err_line(std::string_view line) {
  if (starts_with(line, kNoAnswer)) {
    episode_lines_.emplace_back(line.substr(kNoAnswer.size()));
    // An empty string stands for `answers again` in episode_lines_, so a report without a reason
    // needs a placeholder.
    if (episode_lines_.back().empty()) episode_lines_.back() = "?";
  } else if (line == kAnswers) {
    episode_lines_.emplace_back();
  } else if (starts_with(line, kCounted)) {
    // strtol stops at the first character that is no digit: "3 more short failures" adds 3, and
    // text without a leading number adds 0.
    counted_ += std::strtol(std::string(line.substr(kCounted.size())).c_str(), nullptr, 10);
  } else if (!starts_with(line, "cat9555: ") && !starts_with(line, "lgpio-sim: ")) {
    violation('d', "standard error holds a line that is neither the program's nor the board's: \"" +
                       std::string(line) + "\"");
  }
}

namespace {

template <typename Feed>
void split(std::string_view text, Feed feed) {
  // A last line without '\n' is still fed, and a final '\n' yields no extra empty line: "a\n\nb\n"
  // feeds "a", "" and "b".
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    feed(text.substr(0, newline));
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
}

}  // namespace

void Checker::trace_text(std::string_view text) {
  split(text, [this](std::string_view line) { trace_line(line); });
}
void Checker::out_text(std::string_view text) {
  split(text, [this](std::string_view line) { out_line(line); });
}
void Checker::err_text(std::string_view text) {
  split(text, [this](std::string_view line) { err_line(line); });
}

int64_t Checker::episode_reports() const {
  return std::count_if(episode_lines_.begin(), episode_lines_.end(),
                       [](const std::string& reason) { return !reason.empty(); });
}

std::vector<std::string> Checker::finish() {
  // No event ends the last hold, so it is judged up to the last time in the trace.
  close_hold(now_us_);

  if (properties_.values) {
    const size_t n = std::min(implied_.size(), printed_.size());
    size_t i = 0;
    while (i < n && implied_[i].first == printed_[i]) ++i;
    // Only the first difference is reported, because one lost or extra line would shift all those
    // after it. With reads f0, f1 and only f0 printed, i stops at 1 and the read of f1 is named as
    // never printed.
    if (i < n) {
      violation('a', "port 1 line " + std::to_string(i + 1) + " printed " + hex(printed_[i]) +
                         " where the read at " + seconds(implied_[i].second) + " s returned " +
                         hex(implied_[i].first));
    } else if (implied_.size() > printed_.size()) {
      violation('a', "the read at " + seconds(implied_[i].second) + " s returned " +
                         hex(implied_[i].first) + ", never printed (" +
                         std::to_string(printed_.size()) + " of " +
                         std::to_string(implied_.size()) + " values printed)");
    } else if (printed_.size() > implied_.size()) {
      violation('a', "port 1 line " + std::to_string(i + 1) + " printed " + hex(printed_[i]) +
                         ", which no successful read of port 1 implies (" +
                         std::to_string(implied_.size()) + " values read)");
    }
  }

  if (properties_.output) {
    std::vector<std::string> header;
    // With no chip open seen in the trace, the program has to say that it found no model.
    if (expected_probe_.empty()) expected_probe_ = "The Raspberry PI model is not determine!";
    header.push_back(expected_probe_);
    header.insert(header.end(), expected_cfg_.begin(), expected_cfg_.end());
    if (out_header_ != header) {
      std::string got;
      std::string want;
      for (const auto& l : out_header_) got += "[" + l + "]";
      for (const auto& l : header) want += "[" + l + "]";
      violation('d', "standard output starts " + got + ", the trace implies " + want);
    }

    // Runs counted instead of said, and those of the last minute not yet
    // counted, leave the reasons said out of step with the runs: each is
    // then only one of the runs' first errors.
    const bool all_said = counted_ == 0 && episode_reports() == run_count_;
    size_t run = 0;  // index into the run-length coded first errors
    int64_t within = 0;
    int64_t reports = 0;
    int64_t recoveries = 0;
    bool expect_report = true;
    for (const auto& reason : episode_lines_) {
      const bool report = !reason.empty();
      if (report != expect_report) {
        violation('d', std::string("`") + (report ? "does not answer" : "answers again") +
                           "` where `" + (expect_report ? "does not answer" : "answers again") +
                           "` was due (report " + std::to_string(reports + recoveries + 1) + ")");
      }
      // Taken from the line just seen, not from the one that was due, so one missing line gives
      // one violation and not a chain of them.
      expect_report = !report;
      if (!report) {
        ++recoveries;
        continue;
      }
      ++reports;
      if (!all_said) {
        const bool known = std::any_of(runs_.begin(), runs_.end(), [&](const auto& r) {
          const auto text = error_texts_.find(r.first);
          return text != error_texts_.end() && text->second == reason;
        });
        if (!known) {
          violation('d', "failure report " + std::to_string(reports) + " gives \"" + reason +
                             "\", the first failed transfer of no run");
        }
      } else if (run < runs_.size()) {
        const auto text = error_texts_.find(runs_[run].first);
        // Without a traced text for the code, the reason is expected as "error" and the number.
        const std::string want =
            text != error_texts_.end() ? text->second : "error " + std::to_string(runs_[run].first);
        if (reason != want) {
          violation('d', "failure report " + std::to_string(reports) + " gives \"" + reason +
                             "\", the run's first failed transfer \"" + want + "\"");
        }
        // With entries (-5, 2), (-7, 1), reports 1 and 2 are compared with -5, then the index
        // moves on and report 3 is compared with -7.
        if (++within == runs_[run].second) {
          ++run;
          within = 0;
        }
      }
    }
    // When some runs were counted, the sum may fall short, as the latest may not be counted yet,
    // but may not exceed the runs: of 5 runs, 2 said and 2 counted pass, 2 said and 4 counted do
    // not. At least one must have been said.
    if (all_said ? reports != run_count_ : reports + counted_ > run_count_ || reports == 0) {
      violation('d', std::to_string(reports) + " `does not answer` reports and " +
                         std::to_string(counted_) + " counted for " + std::to_string(run_count_) +
                         " runs of failed transfers");
    }
    // A run still open at the end of the trace has no `answers again` yet: 3 runs with the last
    // still failing expect 2.
    const int64_t ended = run_count_ - (failing_ ? 1 : 0);
    if (all_said && recoveries != ended) {
      violation('d', std::to_string(recoveries) + " `answers again` reports for " +
                         std::to_string(ended) + " runs of failed transfers that ended");
    }
  }

  std::vector<std::string> all;
  // The map's order lists the violations by letter, not by time. Twelve for (c) give ten texts and
  // then "(c) ... and 2 more".
  for (auto& [property, list] : violations_) {
    all.insert(all.end(), list.begin(), list.end());
    if (dropped_[property] > 0) {
      all.push_back(std::string("(") + property + ") ... and " +
                    std::to_string(dropped_[property]) + " more");
    }
  }
  return all;
}

std::vector<std::string> check(std::string_view trace, std::string_view out, std::string_view err,
                               Properties properties) {
  Checker checker(properties);
  checker.trace_text(trace);
  checker.out_text(out);
  checker.err_text(err);
  return checker.finish();
}

// A good run gives an empty text; otherwise each violation ends in a newline, the last one too.
std::string join(const std::vector<std::string>& violations) {
  std::string text;
  for (const auto& v : violations) text += v + "\n";
  return text;
}

}  // namespace reliability
