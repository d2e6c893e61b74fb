/*
 * Turns trace text into typed events. parse_trace cuts the text into lines, parse_trace_line
 * splits each into its time and event text, and parse_event picks a parser by the event's prefix.
 * Those parsers read through a Reader whose failure is sticky, so they can read a whole pattern
 * and check once at the end. An event that does not fit becomes Unparsed with a reason, so the
 * line is kept; a line without a time is dropped.
 */
#include "tests/support/trace_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace support {

namespace trace {

namespace {

// Reads the text from the front, piece by piece; a piece that is not there
// leaves it failed.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  // Takes word off the front or fails the reader. Once failed, it stays failed even if a later
  // piece would match.
  bool literal(std::string_view word) {
    if (!ok_ || rest_.substr(0, word.size()) != word) return ok_ = false;
    rest_.remove_prefix(word.size());
    return true;
  }
  // Reads as many digits as fit the base. from_chars skips no spaces and takes no plus sign, and a
  // value too large for Int fails like a missing one. A failed read returns 0, so callers must
  // check ok() or at_end() before they trust the value.
  template <typename Int>
  Int number(int base = 10) {
    Int value{};
    if (!ok_) return value;
    const auto [end, error] =
        std::from_chars(rest_.data(), rest_.data() + rest_.size(), value, base);
    if (error != std::errc() || end == rest_.data()) {
      ok_ = false;
      return value;
    }
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    return value;
  }
  // A number of exactly `digits` hexadecimal digits.
  int hex(size_t digits) {
    // The width is how much rest_ shrank: `f` takes 1 and `fff` takes 3, so neither passes for 2.
    // Reading as unsigned refuses `-f`.
    const size_t before = rest_.size();
    const auto value = number<unsigned>(16);
    if (ok_ && before - rest_.size() != digits) ok_ = false;
    return static_cast<int>(value);
  }
  // A time `SECONDS.MICROS` as microseconds.
  int64_t micros() {
    // `1.020500` gives 1 * 1000000 + 20500 = 1020500. Exactly six decimals are required, since the
    // fraction is added as a count of microseconds: `1.5` would otherwise add 5.
    const int64_t whole = number<int64_t>();
    literal(".");
    const size_t before = rest_.size();
    const auto fraction = number<uint32_t>();  // unsigned: no sign after the point
    if (ok_ && before - rest_.size() != 6) ok_ = false;
    return whole * 1000000 + fraction;
  }
  // The text before end, which itself stays in rest_ for the caller to take with literal(). Fails
  // when end does not occur.
  std::string_view until(char end) {
    const size_t at = rest_.find(end);
    if (!ok_ || at == std::string_view::npos) {
      ok_ = false;
      return {};
    }
    const std::string_view piece = rest_.substr(0, at);
    rest_.remove_prefix(at);
    return piece;
  }
  std::string_view rest() const { return rest_; }
  bool at_end() const { return ok_ && rest_.empty(); }
  bool ok() const { return ok_; }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

// substr stops at the text's end, so a text shorter than the prefix compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The reason quotes the whole event, so that a failing test shows what was read.
Event unparsed(std::string_view what, std::string_view text) {
  return Unparsed{std::string(what) + ": '" + std::string(text) + "'"};
}

// Reads `NAME(ARGS)`, then an optional ` = RESULT`, then optional details. The arguments end at
// the first `)`.
Event parse_call(std::string_view text) {
  Reader r(text);
  Call call;
  call.name = std::string(r.until('('));
  r.literal("(");
  std::string_view args = r.until(')');
  r.literal(")");
  if (!r.ok() || call.name.empty() || !starts_with(call.name, "lg")) {
    return unparsed("not an event of the board", text);
  }
  while (!args.empty()) {
    // Without a further comma, substr(0, npos) takes all that is left and args becomes empty,
    // which ends the loop: `1, 6` gives `1`, then `6`.
    const size_t comma = args.find(", ");
    call.args.emplace_back(args.substr(0, comma));
    args = comma == std::string_view::npos ? std::string_view() : args.substr(comma + 2);
    if (call.args.back().empty()) return unparsed("an empty argument", text);
  }
  // A call traced without a result, such as `lguSleep(0.02)`, ends here and leaves result empty.
  if (r.at_end()) return call;
  r.literal(" = ");
  call.result = r.number<int64_t>();
  if (r.at_end()) return call;
  // After the result comes either the end or a space with details; a lone trailing space is a line
  // cut short.
  r.literal(" ");
  if (!r.ok() || r.rest().empty()) return unparsed("a call's result cut short", text);
  call.details = std::string(r.rest());
  return call;
}

// The records after the count, then ` ...` when there are more; false
// when they are not as the board writes them for count records.
bool read_records(Reader& r, int count, std::vector<AlertRecord>& shown, bool& more) {
  // Ends at the end of the text, at the ` ...` mark or at the first failure. A record that failed
  // halfway is still pushed, but the result is then false and the callers discard the event.
  while (r.ok() && !r.rest().empty() && r.rest() != " ...") {
    AlertRecord record;
    r.literal(" ");
    record.gpio = r.number<int>();
    r.literal(":");
    record.level = r.number<int>();
    r.literal("@");
    record.us = r.micros();
    shown.push_back(record);
  }
  more = r.ok() && r.rest() == " ...";
  constexpr int kShown = 8;  // the board shows at most this many records
  // The count must agree with what is shown: 2 needs two records and no mark, 9 needs eight
  // records and the mark, and 0 is refused.
  return r.ok() && count > 0 && more == (count > kShown) &&
         shown.size() == static_cast<size_t>(std::min(count, kShown));
}

Event parse_alerts(std::string_view text) {
  Reader r(text);
  Alerts alerts;
  r.literal("alerts ");
  alerts.count = r.number<int>();
  r.literal(" (after ");
  alerts.empty_before = r.number<int64_t>();
  r.literal(" empty)");
  if (!read_records(r, alerts.count, alerts.shown, alerts.more)) {
    return unparsed("an alerts line not as the board writes it", text);
  }
  return alerts;
}

Event parse_line_alerts(std::string_view text) {
  Reader r(text);
  LineAlerts alerts;
  r.literal("line alerts ");
  alerts.gpio = r.number<int>();
  r.literal(" ");
  alerts.count = r.number<int>();
  if (!read_records(r, alerts.count, alerts.shown, alerts.more)) {
    return unparsed("a line alerts line not as the board writes it", text);
  }
  return alerts;
}

// Serves the kinds whose one field is a level. A missing number reads as 0, so at_end() must be
// checked too and not just the range.
template <typename Level>
Event parse_level(std::string_view text, std::string_view prefix) {
  Reader r(text);
  r.literal(prefix);
  const int level = r.number<int>();
  if (!r.at_end() || (level != 0 && level != 1))
    return unparsed("a level that is not 0 or 1", text);
  return Level{level};
}

}  // namespace

// Tries the fixed prefixes first and leaves the rest to parse_call, which refuses what is not an
// `lg` call. lguErrorText must be matched before that, as its quoted result is no integer.
Event parse_event(std::string_view text) {
  if (starts_with(text, "P0 ") || starts_with(text, "P1 ")) {
    Reader r(text.substr(3));
    const int levels = r.hex(2);
    if (!r.at_end()) return unparsed("port levels not two hexadecimal digits", text);
    return PortLevels{text[1] - '0', levels};
  }
  if (starts_with(text, "INT ")) return parse_level<IntLevel>(text, "INT ");
  if (starts_with(text, "GPIO4 ")) return parse_level<Gpio4Level>(text, "GPIO4 ");
  if (starts_with(text, "alerts ")) return parse_alerts(text);
  if (starts_with(text, "line alerts ")) return parse_line_alerts(text);
  // A bare `scenario ` without a command falls through to parse_call, which finds no parenthesis
  // and reports it as unparsed. The same goes for `control `.
  if (starts_with(text, "scenario ") && text.size() > 9)
    return Scenario{std::string(text.substr(9))};
  if (starts_with(text, "control ") && text.size() > 8) return Control{std::string(text.substr(8))};
  if (starts_with(text, "chatter end p")) {
    Reader r(text);
    ChatterEnd end;
    r.literal("chatter end p");
    end.port = r.number<int>();
    r.literal(".");
    end.pin = r.number<int>();
    r.literal(" toggles ");
    end.toggles = r.number<int64_t>();
    if (!r.at_end()) return unparsed("a chatter's end not as the board writes it", text);
    return end;
  }
  if (starts_with(text, "rss ")) {
    Reader r(text.substr(4));
    const auto kib = r.number<int64_t>();
    if (!r.at_end()) return unparsed("rss without a number", text);
    return Rss{kib};
  }
  if (starts_with(text, "end calls ")) {
    Reader r(text);
    End end;
    r.literal("end calls ");
    end.calls = r.number<int64_t>();
    r.literal(" empty ");
    end.empty = r.number<int64_t>();
    if (!r.at_end()) return unparsed("an end not as the board writes it", text);
    return end;
  }
  if (starts_with(text, "lguErrorText(")) {
    Reader r(text);
    ErrorText error;
    r.literal("lguErrorText(");
    error.error = r.number<int>();
    r.literal(") = \"");
    if (!r.ok() || r.rest().empty() || r.rest().back() != '"') {
      return unparsed("an error text not in double quotes", text);
    }
    // Drops just the closing quote, so quotes inside the text are kept.
    error.text = std::string(r.rest().substr(0, r.rest().size() - 1));
    return error;
  }
  return parse_call(text);
}

int64_t Call::arg(size_t i) const {
  if (i >= args.size()) throw std::invalid_argument(name + ": no argument " + std::to_string(i));
  int64_t value = 0;
  const std::string& text = args[i];
  // The whole argument must be used up: `0.02` reads as 0 but stops at the point, so it throws.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument(name + ": argument " + std::to_string(i) + " '" + text +
                                "' is no integer");
  }
  return value;
}

}  // namespace trace

// The pointer is into this line's own event, so it is valid only as long as the line is.
const trace::Call* TraceLine::call(std::string_view name) const {
  const trace::Call* c = as<trace::Call>();
  return c != nullptr && (name.empty() || c->name == name) ? c : nullptr;
}

std::optional<TraceLine> parse_trace_line(std::string_view line) {
  const size_t space = line.find(' ');
  // A leading space leaves no stamp before it, so such a line has no time.
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string stamp(line.substr(0, space));
  char* end = nullptr;
  const double seconds = std::strtod(stamp.c_str(), &end);
  if (end != stamp.c_str() + stamp.size()) return std::nullopt;
  const std::string_view event = line.substr(space + 1);
  // Rounded, not cut off: a decimal time such as 1.020001 has no exact double, and its product
  // with 1e6 may fall just below 1020001.
  return TraceLine{seconds, std::llround(seconds * 1e6), std::string(event),
                   trace::parse_event(event)};
}

std::vector<TraceLine> parse_trace(std::string_view text) {
  std::vector<TraceLine> lines;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    if (auto parsed = parse_trace_line(line)) lines.push_back(std::move(*parsed));
    // The last line may lack its newline; it has been parsed by now.
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

std::vector<std::string> call_events(const std::vector<TraceLine>& trace, std::string_view name) {
  std::vector<std::string> events;
  for (const TraceLine& line : trace) {
    if (line.call(name) != nullptr) events.push_back(line.event);
  }
  return events;
}

}  // namespace support
