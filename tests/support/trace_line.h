// The board's trace, one line per event: `SECONDS EVENT`, the time with six
// decimals (microseconds), each kind of event as sim/trace_events.h writes
// it (docs/board.md, "Trace files"). The one parser of the trace for every
// test and the checker: a line comes back with its whole event text, for
// tests that compare lines exactly, and its kind and fields, for those that
// pick lines out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace support {

namespace trace {

// `lgI2cReadByteData(1, 6) = 0`, `lguSleep(0.02)`, `lgGpioGetChipInfo(0,
// ptr) = 0 lines 54 name "gpiochip0" label "pinctrl-rp1"`.
struct Call {
  std::string name;
  std::vector<std::string> args;  // as written: "1", "ptr", "0.02"
  std::optional<int64_t> result;  // none for a call traced without one
  std::string details;            // what follows the result, "" for none
  // The argument as an integer; throws std::invalid_argument when it is none.
  int64_t arg(size_t i) const;
};
// `P0 ff`
struct PortLevels {
  int port = 0;
  int levels = 0;
};
// `INT 0`
struct IntLevel {
  int level = 0;
};
// `GPIO4 0`
struct Gpio4Level {
  int level = 0;
};
struct AlertRecord {
  int gpio = 0;
  int level = 0;
  int64_t us = 0;
};
// `alerts 2 (after 39 empty) 4:0@1.000000 4:1@1.020000 ...`
struct Alerts {
  int count = 0;
  int64_t empty_before = 0;
  std::vector<AlertRecord> shown;  // at most 8
  bool more = false;               // the ` ...` of records not shown
};
// `line alerts 4 2 4:0@1.000000 4:2@1.010000 ...`
struct LineAlerts {
  int gpio = 0;
  int count = 0;
  std::vector<AlertRecord> shown;  // at most 8
  bool more = false;
};
// `scenario p1 0xfe`
struct Scenario {
  std::string command;
};
// `control p1 0xfe`
struct Control {
  std::string command;
};
// `chatter end p1.0 toggles 2000`
struct ChatterEnd {
  int port = 0;
  int pin = 0;
  int64_t toggles = 0;
};
// `rss 5120`
struct Rss {
  int64_t kib = 0;
};
// `lguErrorText(-42) = "i2c read failed"`
struct ErrorText {
  int error = 0;
  std::string text;
};
// `end calls 5000 empty 4990`
struct End {
  int64_t calls = 0;
  int64_t empty = 0;
};
// A line with a time whose event is none of the above (a line the board
// did not write, or one cut short), and why.
struct Unparsed {
  std::string why;
};

using Event = std::variant<Call, PortLevels, IntLevel, Gpio4Level, Alerts, LineAlerts, Scenario,
                           Control, ChatterEnd, Rss, ErrorText, End, Unparsed>;

// The event of one line's text after its time.
Event parse_event(std::string_view text);

}  // namespace trace

struct TraceLine {
  double time = 0;    // seconds
  int64_t us = 0;     // the same time in whole microseconds
  std::string event;  // the whole event as written
  trace::Event what;

  template <typename Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&what);
  }
  // The call, when the line is a call named name (any call for "").
  const trace::Call* call(std::string_view name = "") const;
};

// One line without its '\n'; nullopt for a line without a time stamp.
std::optional<TraceLine> parse_trace_line(std::string_view line);

// Every line of a whole trace that has a time stamp, in order.
std::vector<TraceLine> parse_trace(std::string_view text);

// The events, as written, of the calls named name (of every call for "").
std::vector<std::string> call_events(const std::vector<TraceLine>& trace,
                                     std::string_view name = "");

}  // namespace support
