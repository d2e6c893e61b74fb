/*
 * Turns scenario text into a Scenario, and a single command into a Command. Both entry points cut
 * a line down to its statement, check its bytes and split it into words, which are views into the
 * caller's text. parse_scenario hands the words to statement(), which fills in the Scenario; its
 * `at` statement and parse_command share command(). The helpers report bad input by throwing
 * ParseError, which the entry points turn into std::invalid_argument. Checks that span statements
 * wait until the whole text is read, since statements may come in any order.
 */
#include "sim/scenario/scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "sim/files/message_text.h"

namespace sim {

namespace {

// Seconds beyond this would not fit the board's nanosecond clock.
constexpr double kLongestRun = 1e7;
// The expander's commands: registers 0 to 7.
constexpr int kLastRegister = 7;
// The header's chip has at least 54 lines.
constexpr int kLastLine = 53;
// The kernel's consumer names: 31 characters and a NUL.
constexpr size_t kLongestConsumer = 31;
// A statement longer than this is no statement anybody wrote; more words
// would only cost memory before the statement is refused.
constexpr size_t kMostWords = 1024;
// More GPIO chips than any Pi has, and few enough for a banner line.
constexpr size_t kMostChips = 32;

// Carries only the message, without file or line, which the helpers do not know. It is not a
// std::exception, so both entry points must catch it and throw std::invalid_argument instead.
struct ParseError {
  std::string message;
};

std::string quoted(std::string_view word) { return shown(word); }

using Words = std::vector<std::string_view>;

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A statement holds printable ASCII, blanks and tabs, nothing else: no
// control bytes, no NUL, nothing above 0x7e.
void check_bytes(std::string_view statement) {
  for (size_t i = 0; i < statement.size(); ++i) {
    const char c = statement[i];
    // Bytes from 0x80 up are caught whether char is signed or not: as negative values they fall
    // below 0x20, as positive ones they lie above 0x7e.
    if (c != '\t' && (c < 0x20 || c > 0x7e)) {
      throw ParseError{"column " + std::to_string(i + 1) + ": " + quoted(statement.substr(i, 1)) +
                       " is not printable ASCII"};
    }
  }
}

// One line's statement: what comes before a comment, less the carriage
// return of a CRLF line end.
std::string_view statement_of(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Without a '#', find gives npos and the whole line stays. The comment is cut off before
  // check_bytes runs, so it may hold any bytes, such as UTF-8.
  return line.substr(0, line.find('#'));
}

// The words point into line and own nothing, so the text behind it must outlive them. Blanks at
// either end yield no empty words.
Words split(std::string_view line) {
  Words words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    // Only blanks were left, so there is no further word.
    if (i == start) break;
    // Tested only once another word has been found, so a statement of exactly 1024 words still
    // passes.
    if (words.size() == kMostWords) {
      throw ParseError{"more than " + std::to_string(kMostWords) + " words in a statement"};
    }
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A whole number in decimal or 0x hexadecimal, digits only (no sign, no
// blanks), within [low, high]; long long, so that 32-bit seeds fit on
// 32-bit targets too.
long long number(std::string_view word, long long low, long long high, const char* what) {
  // A bare `0x` has only two characters, so it counts as decimal and is refused at its x.
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const std::string_view digits = word.substr(hex ? 2 : 0);
  // from_chars would take a leading minus, so the digits are checked first. That check also means
  // the end pointer needs no test below.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), hex ? hex_digit : digit)) {
    throw ParseError{std::string(what) + " is not a number: " + quoted(word)};
  }
  long long value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  // On overflow from_chars leaves value at 0, which may lie within the range, so the error code
  // has to be tested as well.
  if (error != std::errc() || value < low || value > high) {
    throw ParseError{std::string(what) + " out of range: " + quoted(word) + " (" +
                     std::to_string(low) + ".." + std::to_string(high) + ")"};
  }
  return value;
}

// Whether word is a plain decimal: digits with at most one point (at least
// one digit), then perhaps an exponent, e or E, a sign and digits. No
// sign in front, no hex, no inf or nan.
bool plain_decimal(std::string_view word) {
  size_t i = 0;
  size_t mantissa_digits = 0;
  while (i < word.size() && digit(word[i])) ++i, ++mantissa_digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && digit(word[i])) ++i, ++mantissa_digits;
  }
  // Lets `5.` and `.5` through but refuses a lone point.
  if (mantissa_digits == 0) return false;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    const size_t exponent = i;
    while (i < word.size() && digit(word[i])) ++i;
    // An exponent needs digits of its own: `1e3` and `1e-3` pass, `1e` and `1e+` do not.
    if (i == exponent) return false;
  }
  return i == word.size();
}

// The value of a plain decimal, nullopt beyond a double's range; where it
// is so small that it underflows (1e-400), too_small says so.
std::optional<double> decimal_value(std::string_view word, bool& too_small) {
  too_small = false;
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error == std::errc::result_out_of_range) {
    // from_chars says nothing of which way: strtod's value does.
    const std::string text(word);
    // On a range error strtod returns a value near zero for underflow and a huge one for overflow,
    // so comparing with 1.0 tells the two apart: 1e-400 is too small, 1e400 is not.
    too_small = std::fabs(std::strtod(text.c_str(), nullptr)) < 1.0;
    return std::nullopt;
  }
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A decimal fraction within [low, high]; range is how errors show it.
double decimal(std::string_view word, double low, double high, const char* what,
               const char* range) {
  if (!plain_decimal(word)) {
    throw ParseError{std::string(what) + " is not a number: " + quoted(word)};
  }
  bool too_small = false;
  const std::optional<double> value = decimal_value(word, too_small);
  // Must come before the range test: an underflow has no value either and would otherwise be
  // reported as out of range.
  if (too_small) {
    throw ParseError{std::string(what) + " too small: " + quoted(word) + " (" + range + ")"};
  }
  if (!value || *value < low || *value > high) {
    throw ParseError{std::string(what) + " out of range: " + quoted(word) + " (" + range + ")"};
  }
  return *value;
}

// Reads a time and rounds it to the nearest nanosecond, so `1.02` becomes 1020000000 even though
// the double is not exact. There is no test for negative times because plain_decimal admits no
// sign.
Nanos seconds(std::string_view word) {
  if (!plain_decimal(word)) throw ParseError{"time is not a number of seconds: " + quoted(word)};
  bool too_small = false;
  const std::optional<double> value = decimal_value(word, too_small);
  if (too_small) throw ParseError{"time too small: " + quoted(word)};
  if (!value || *value > kLongestRun) throw ParseError{"time out of range: " + quoted(word)};
  return static_cast<Nanos>(std::llround(*value * static_cast<double>(kSecond)));
}

// Reads the switch at w[i], which must be the statement's last word. The size is tested first, so
// w[i] is not touched when the word is absent.
bool on_off(const Words& w, size_t i, const char* what) {
  if (w.size() != i + 1 || (w[i] != "on" && w[i] != "off")) {
    throw ParseError{std::string(what) + " takes 'on' or 'off'"};
  }
  return w[i] == "on";
}

// p0 V | p1 V | p0.N L | p1.N L, each with 'release' in place of a level.
PinDrive pin_drive(const Words& w, size_t i) {
  const char* const usage = "a pin command takes a pin and a level: 'p1 0xfe'";
  if (w.size() <= i) throw ParseError{usage};
  const std::string_view pin = w[i];
  // The length tests guard the indexing. `p1` and `p1.3` pass and `p1x` does not; `p1.` also
  // passes here, but number() then refuses the empty pin. command() sends names it does not know
  // here, hence the wording of the error.
  if (pin.size() < 2 || pin[0] != 'p' || (pin[1] != '0' && pin[1] != '1') ||
      (pin.size() > 2 && pin[2] != '.')) {
    throw ParseError{"unknown command " + quoted(pin)};
  }
  if (w.size() != i + 2) throw ParseError{usage};
  // Starts as the whole port, mask 0xff, with no levels. Levels left at nullopt stand for
  // `release`.
  PinDrive drive{pin[1] - '0', 0xff, std::nullopt};
  const bool one_pin = pin.size() > 2;
  // `p1.3` gives 1 << 3, mask 0x08.
  if (one_pin) drive.mask = static_cast<uint8_t>(1U << number(pin.substr(3), 0, 7, "pin"));
  if (w[i + 1] == "release") return drive;
  const long long level = number(w[i + 1], 0, one_pin ? 1 : 255, "level");
  // A single pin's level moves to that pin's bit: `p1.3 1` gives levels 0x08 and `p1.3 0` gives 0.
  // A whole port takes the number as it is, so `p1 0xfe` gives 0xfe.
  drive.levels = static_cast<uint8_t>(one_pin ? (level != 0 ? drive.mask : 0) : level);
  return drive;
}

// The kind of transfer at w[i], if any: 'reads' or 'writes'.
TransferKind transfer_kind(const Words& w, size_t i, const char* name) {
  // The word is optional; without it both reads and writes count. Callers limit the number of
  // words themselves, as nothing after w[i] is looked at here.
  if (w.size() <= i) return TransferKind::any;
  if (w[i] == "reads") return TransferKind::reads;
  if (w[i] == "writes") return TransferKind::writes;
  throw ParseError{"'" + std::string(name) + "' counts 'reads' or 'writes', not " + quoted(w[i])};
}

// chatter pX.N HZ SECONDS
StartChatter chatter(const Words& w, size_t i) {
  if (w.size() != i + 4) {
    throw ParseError{"'chatter' takes a pin, a frequency and a time: 'chatter p1.0 10000 0.1'"};
  }
  const std::string_view pin = w[i + 1];
  if (pin.size() < 4 || pin[0] != 'p' || (pin[1] != '0' && pin[1] != '1') || pin[2] != '.') {
    throw ParseError{"'chatter' takes one pin such as p1.0, not " + quoted(pin)};
  }
  // A braced list is evaluated left to right, so with several bad words the pin is reported first,
  // then the frequency, then the time. `p1.10` fails in number(), as 10 is past pin 7.
  return StartChatter{pin[1] - '0', static_cast<int>(number(pin.substr(3), 0, 7, "pin")),
                      decimal(w[i + 2], 0.1, 5e7, "frequency", "0.1..50000000"), seconds(w[i + 3])};
}

// held N ... release: the other consumer lets go of those lines.
ReleaseHeld release_held(const Words& w, size_t i) {
  // At least three words from i on: the name, one line and `release`.
  if (w.size() < i + 3 || w.back() != "release") {
    throw ParseError{"a timed 'held' takes line numbers and 'release': 'held 4 release'"};
  }
  ReleaseHeld release{0};
  // Stops before the last word, which is `release`. `held 4 5 release` gives 0x30; a line named
  // twice just sets its bit again.
  for (size_t k = i + 1; k + 1 < w.size(); ++k) {
    release.lines |= uint64_t{1} << number(w[k], 0, kLastLine, "line");
  }
  return release;
}

// Parses the command that starts at w[i] and runs to the end of w: i is 2 after `at TIME` and 0
// for a command on its own. Each branch checks its own word count, so extra words are refused. A
// name that matches no branch is tried as a pin, and pin_drive reports it if it is none.
Command command(const Words& w, size_t i) {
  if (w.size() <= i) throw ParseError{"'at' needs a time and a command"};
  const std::string_view name = w[i];
  if (name == "wiring") return SetWiring{on_off(w, i + 1, "wiring")};
  if (name == "device") return SetDeviceAnswering{on_off(w, i + 1, "device")};
  if (name == "power") return SetPower{on_off(w, i + 1, "power")};
  if (name == "i2c-bus") return SetI2cBus{on_off(w, i + 1, "'i2c-bus'")};
  if (name == "held") return release_held(w, i);
  if (name == "end") {
    if (w.size() != i + 1) throw ParseError{"'end' takes nothing"};
    return EndRun{};
  }
  if (name == "fail") {
    if (w.size() < i + 2 || w.size() > i + 3)
      throw ParseError{"'fail' takes a count and 'reads' or 'writes'"};
    // The kind is read before the count, so a wrong kind is the error reported when both are bad.
    const TransferKind kind = transfer_kind(w, i + 2, "fail");
    return FailTransfers{static_cast<int>(number(w[i + 1], 0, 1'000'000'000, "count")), kind};
  }
  if (name == "fail-rate") {
    if (w.size() < i + 2 || w.size() > i + 3) {
      throw ParseError{"'fail-rate' takes a probability and 'reads' or 'writes'"};
    }
    const TransferKind kind = transfer_kind(w, i + 2, "fail-rate");
    return FailRate{decimal(w[i + 1], 0, 1, "probability", "0..1"), kind};
  }
  if (name == "int") {
    // The size is compared first in each test, so w[i + 1] is read only when it exists.
    if (w.size() == i + 2 && w[i + 1] == "normal") return SetIntWiring{IntWiring::normal};
    if (w.size() == i + 2 && w[i + 1] == "stuck") return SetIntWiring{IntWiring::stuck};
    if (w.size() == i + 2 && w[i + 1] == "unwired") return SetIntWiring{IntWiring::unwired};
    throw ParseError{"'int' takes 'normal', 'stuck' or 'unwired'"};
  }
  if (name == "chatter") return chatter(w, i);
  if (name == "rss") {
    if (w.size() != i + 1) throw ParseError{"'rss' takes nothing"};
    return ReportMemory{};
  }
  if (name == "during-read") {
    if (w.size() < i + 2) throw ParseError{"'during-read' takes a register and a pin command"};
    const int reg = static_cast<int>(number(w[i + 1], 0, kLastRegister, "register"));
    // The pin command is the rest of the statement: in `during-read 1 p1 0xfe` it starts at `p1`.
    // pin_drive refuses it if it is absent or has words left over.
    return DuringRead{reg, pin_drive(w, i + 2)};
  }
  return pin_drive(w, i);
}

// Returns the (device, channel) pairs in the order written, with repeats kept; `none` gives an
// empty list.
std::vector<std::pair<int, int>> spi_devices(const Words& w) {
  std::vector<std::pair<int, int>> devices;
  if (w.size() == 2 && w[1] == "none") return devices;
  if (w.size() < 2) throw ParseError{"'spi' takes devices such as 0.0, or 'none'"};
  for (size_t i = 1; i < w.size(); ++i) {
    const size_t dot = w[i].find('.');
    if (dot == std::string_view::npos)
      throw ParseError{"an SPI device is D.C, not " + quoted(w[i])};
    // Splits at the first point, so `0.1` is device 0, channel 1. In `0.1.2` the channel would be
    // `1.2`, which number() refuses.
    devices.emplace_back(static_cast<int>(number(w[i].substr(0, dot), 0, 255, "SPI device")),
                         static_cast<int>(number(w[i].substr(dot + 1), 0, 255, "SPI channel")));
  }
  return devices;
}

// LABEL:LINES[:NAME,NAME,...] of a chip device.
ChipDevice chip_device(std::string_view text) {
  // The first colon ends the label, so a label cannot contain one; the next one, if present, ends
  // the line count.
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    throw ParseError{"a chip is N=LABEL:LINES[:NAMES], not " + quoted(text)};
  }
  ChipDevice device;
  const std::string_view label = text.substr(0, colon);
  if (label.empty() || label.size() > ChipDevice::kLongestText) {
    throw ParseError{"a chip's label has 1 to 31 characters: " + quoted(label)};
  }
  device.label = std::string(label);
  std::string_view rest = text.substr(colon + 1);
  const size_t names_at = rest.find(':');
  // Without a second colon names_at is npos and the whole rest is the count.
  device.lines = static_cast<int>(
      number(rest.substr(0, names_at), 1, ChipDevice::kMostLines, "number of lines"));
  if (names_at == std::string_view::npos) return device;
  std::string_view names = rest.substr(names_at + 1);
  // Takes one name a round, up to the next comma or the end. Empty names are kept so that later
  // ones hold their place: `A,,C` names the first and third lines and leaves the second's name
  // empty.
  for (;;) {
    const size_t comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    if (name.size() > ChipDevice::kLongestText || name.find(':') != std::string_view::npos) {
      throw ParseError{"a line name has at most 31 characters and no ':': " + quoted(name)};
    }
    device.line_names.emplace_back(name);
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  // Fewer names than lines is allowed; only a surplus is refused.
  if (static_cast<int>(device.line_names.size()) > device.lines) {
    throw ParseError{"more line names than the chip's " + std::to_string(device.lines) +
                     " lines: " + quoted(text)};
  }
  return device;
}

int chip_number(std::string_view word) { return static_cast<int>(number(word, 0, 255, "chip")); }

// chips none | chips LAYOUT | chips N ... with N, N=LABEL:LINES[:NAMES] or
// N->M (a link to chip M's device).
ChipLayout chip_layout(const Words& w) {
  ChipLayout layout;
  if (w.size() == 2 && w[1] == "none") return layout;
  if (w.size() < 2) {
    throw ParseError{"'chips' takes chip numbers, a layout (" + std::string(ready_layout_names()) +
                     ") or 'none'"};
  }
  // A single word that does not start with a digit can only be a layout's name, since chip numbers
  // start with one. `none` has been dealt with above.
  if (w.size() == 2 && !w[1].empty() && !digit(w[1][0])) {
    if (std::optional<ChipLayout> ready = ready_layout(w[1])) return *ready;
    throw ParseError{"unknown chip layout " + quoted(w[1]) + " (" + ready_layout_names() + ")"};
  }
  if (w.size() - 1 > kMostChips) {
    throw ParseError{"more than " + std::to_string(kMostChips) + " chips"};
  }
  std::optional<int> plain;  // the one device that the plain numbers reach
  std::vector<std::pair<int, int>> links;
  // Holds the numbers of all three forms, links included, so a number can be given only once
  // whatever its form.
  std::vector<int> seen;
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string_view word = w[i];
    const size_t arrow = word.find("->");
    const size_t equals = word.find('=');
    // npos is the largest size_t, so min picks whichever mark comes first, or the whole word when
    // there is neither. `4->0` yields 4, and so does `4=LABEL:8`.
    const int number_given = chip_number(word.substr(0, std::min(arrow, equals)));
    if (std::find(seen.begin(), seen.end(), number_given) != seen.end()) {
      throw ParseError{"chip " + std::to_string(number_given) + " given twice"};
    }
    seen.push_back(number_given);
    // An arrow after the equals sign belongs to the label or a line name, so the word is then no
    // link.
    if (arrow != std::string_view::npos && arrow < equals) {
      links.emplace_back(number_given, chip_number(word.substr(arrow + 2)));
    } else if (equals != std::string_view::npos) {
      layout.devices.push_back(chip_device(word.substr(equals + 1)));
      // A node refers to its device by index, here the one just appended.
      layout.nodes.push_back({number_given, static_cast<int>(layout.devices.size()) - 1, false});
    } else {
      // The first plain number creates the header's chip and the later ones become links to it:
      // `chips 0 4` gives one device and the nodes 0, not a link, and 4, a link.
      const bool first = !plain;
      if (first) {
        layout.devices.push_back(default_header_chip());
        plain = static_cast<int>(layout.devices.size()) - 1;
      }
      layout.nodes.push_back({number_given, *plain, !first});
    }
  }
  // Links are resolved after all the words, so `4->0 0` works like `0 4->0`. Their nodes therefore
  // come after the others, whatever the order written.
  for (const auto& [from, to] : links) {
    // Searched anew for each link, because push_back below may move the nodes and invalidate an
    // iterator kept from an earlier round.
    const auto target = std::find_if(layout.nodes.begin(), layout.nodes.end(),
                                     [to = to](const ChipNode& node) { return node.number == to; });
    // A link must point at a node that is not itself a link. That rules out chains, loops and a
    // link to itself.
    if (target == layout.nodes.end() || target->link) {
      throw ParseError{"chip " + std::to_string(from) + " links to " + std::to_string(to) +
                       ", which is no chip of its own"};
    }
    layout.nodes.push_back({from, target->device, true});
  }
  int headers = 0;
  // Counts devices, not nodes, so several numbers that reach one header chip are no conflict.
  for (const ChipDevice& device : layout.devices) headers += header_label(device.label) ? 1 : 0;
  if (headers > 1) throw ParseError{"two chips carry a label of the header's chip"};
  return layout;
}

// held N ... [by CONSUMER] | held none. Without a name the consumer is
// "?", as the kernel labels a request that names none.
void held(Scenario& scenario, const Words& w) {
  const char* const usage = "'held' takes line numbers and perhaps 'by CONSUMER', or 'none'";
  // Clears what an earlier `held` set, so the last statement replaces the others instead of adding
  // to them.
  scenario.held_lines.clear();
  scenario.held_by.assign(1, '?');  // not = "?": GCC 12's -Wrestrict at -O3
  if (w.size() == 2 && w[1] == "none") return;
  size_t end = w.size();
  // Cuts `by CONSUMER` off the end, so that the loop below sees only line numbers.
  if (end >= 2 && w[end - 2] == "by") {
    if (w[end - 1].size() > kLongestConsumer) {
      throw ParseError{"a consumer has at most 31 characters, not " + quoted(w[end - 1])};
    }
    scenario.held_by = std::string(w[end - 1]);
    end -= 2;
  }
  // Catches both a bare `held` and `held by x`, where taking off the last two words leaves end at
  // 1.
  if (end < 2) throw ParseError{usage};
  for (size_t i = 1; i < end; ++i) {
    const int line = static_cast<int>(number(w[i], 0, kLastLine, "line"));
    const auto& lines = scenario.held_lines;
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
      throw ParseError{"line " + std::to_string(line) + " given twice"};
    }
    scenario.held_lines.push_back(line);
  }
}

// waveform-lines N ... | waveform-lines none: GPIO 4 is always shown.
uint64_t waveform_lines(const Words& w) {
  const char* const usage = "'waveform-lines' takes line numbers, or 'none'";
  if (w.size() == 2 && w[1] == "none") return 0;
  if (w.size() < 2) throw ParseError{usage};
  uint64_t lines = 0;
  for (size_t i = 1; i < w.size(); ++i) {
    const int line = static_cast<int>(number(w[i], 0, kLastLine, "line"));
    // Refused because GPIO 4 already has a signal of its own and would appear twice.
    if (line == 4) throw ParseError{"GPIO 4 is always in the waveform file"};
    // Shifts a 64-bit one, as lines go up to 53 and would overflow an int.
    const uint64_t bit = uint64_t{1} << line;
    if ((lines & bit) != 0) throw ParseError{"line " + std::to_string(line) + " given twice"};
    lines |= bit;
  }
  return lines;
}

// cable P0.a>P1.b ... | cable straight: each pin on one wire at most.
CableWires cable_wires(const Words& w) {
  const char* const usage = "'cable' takes wires as P0.a>P1.b (a, b 0..7), or 'straight'";
  if (w.size() == 2 && w[1] == "straight") return kStraightCable;
  if (w.size() < 2) throw ParseError{usage};
  CableWires wires;
  // -1 marks a pin of port 0 with no wire, so pins that are not named stay unconnected.
  wires.fill(-1);
  bool taken[8] = {};
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string_view wire = w[i];
    // The length is fixed at nine, so the two digits sit at known places: in `P0.2>P1.5` index 3
    // holds 2 and index 8 holds 5. The size test comes first and guards the indexing.
    if (wire.size() != 9 || wire.substr(0, 3) != "P0." || wire.substr(4, 4) != ">P1." ||
        wire[3] < '0' || wire[3] > '7' || wire[8] < '0' || wire[8] > '7') {
      throw ParseError{std::string(usage) + ", not " + quoted(wire)};
    }
    const int from = wire[3] - '0';
    const int to = wire[8] - '0';
    // wires is indexed by the port 0 pin and shows only that end as used; taken does the same for
    // the port 1 end.
    if (wires[static_cast<size_t>(from)] >= 0 || taken[to]) {
      throw ParseError{"a pin on two wires: " + quoted(wire)};
    }
    wires[static_cast<size_t>(from)] = to;
    taken[to] = true;
  }
  return wires;
}

// part 9555 | no-inversion | no-polarity
Part part(const Words& w) {
  if (w.size() == 2 && w[1] == "9555") return Part::cat9555;
  if (w.size() == 2 && w[1] == "no-inversion") return Part::no_inversion;
  if (w.size() == 2 && w[1] == "no-polarity") return Part::no_polarity;
  throw ParseError{"'part' takes '9555', 'no-inversion' or 'no-polarity'"};
}

// i2c-driver ADDRESS ... | i2c-driver none
std::vector<int> driver_addresses(const Words& w) {
  std::vector<int> addresses;
  if (w.size() == 2 && w[1] == "none") return addresses;
  if (w.size() < 2) throw ParseError{"'i2c-driver' takes addresses 0x00..0x7f, or 'none'"};
  for (size_t i = 1; i < w.size(); ++i) {
    // Addresses keep their order, and repeats are not refused.
    addresses.push_back(static_cast<int>(number(w[i], 0, 0x7f, "address")));
  }
  return addresses;
}

// raise-at-write N INT|TERM|HUP
void raise_at_write(Scenario& scenario, const Words& w) {
  const char* const usage = "'raise-at-write' takes a count and INT, TERM or HUP";
  if (w.size() != 3) throw ParseError{usage};
  scenario.raise_at_write = static_cast<int>(number(w[1], 1, 1000000, "count"));
  if (w[2] == "INT") {
    scenario.raise_signal = SIGINT;
  } else if (w[2] == "TERM") {
    scenario.raise_signal = SIGTERM;
  } else if (w[2] == "HUP") {
    scenario.raise_signal = SIGHUP;
  } else {
    throw ParseError{usage};
  }
}

// register-file ADDRESS [REG=VALUE ...]
RegisterFileSetUp register_file(const Scenario& scenario, const Words& w) {
  if (w.size() < 2) {
    throw ParseError{"'register-file' takes an address, 0x03..0x77, and perhaps REG=VALUE ..."};
  }
  RegisterFileSetUp file{static_cast<int>(number(w[1], 0x03, 0x77, "address")), {}};
  // Compares the parsed numbers, so `0x30` and `48` count as the same address. The new file joins
  // the list only after this function returns, so it is not compared with itself.
  for (const RegisterFileSetUp& other : scenario.register_files) {
    if (other.address == file.address) {
      throw ParseError{"a register file at " + quoted(w[1]) + " twice"};
    }
  }
  for (size_t i = 2; i < w.size(); ++i) {
    const size_t equals = w[i].find('=');
    if (equals == std::string_view::npos) {
      throw ParseError{"a register's start is REG=VALUE, not " + quoted(w[i])};
    }
    // The pairs stay in the order written, and a register named twice gives two entries.
    file.preset.emplace_back(
        static_cast<uint8_t>(number(w[i].substr(0, equals), 0, 255, "register")),
        static_cast<uint8_t>(number(w[i].substr(equals + 1), 0, 255, "value")));
  }
  return file;
}

// Carries out one statement on the scenario; w must hold at least one word. A repeated statement
// replaces what the earlier one set, except `register-file` and `at`, which append.
void statement(Scenario& scenario, const Words& w) {
  const std::string_view name = w[0];
  if (name == "clock") {
    if (w.size() != 2 || (w[1] != "real" && w[1] != "virtual")) {
      throw ParseError{"'clock' takes 'real' or 'virtual'"};
    }
    scenario.virtual_time = w[1] == "virtual";
  } else if (name == "chips") {
    scenario.chips = chip_layout(w);
  } else if (name == "address") {
    if (w.size() != 2) throw ParseError{"'address' takes one address, 0x20..0x27"};
    scenario.expander_address = static_cast<int>(number(w[1], 0x20, 0x27, "address"));
  } else if (name == "cable") {
    scenario.cable = cable_wires(w);
  } else if (name == "part") {
    scenario.part = part(w);
  } else if (name == "i2c-driver") {
    scenario.driver_addresses = driver_addresses(w);
  } else if (name == "raise-at-write") {
    raise_at_write(scenario, w);
  } else if (name == "gpio-read-fails") {
    if (w.size() != 2 && w.size() != 3) {
      throw ParseError{"'gpio-read-fails' takes a count, and perhaps how many reads fail"};
    }
    scenario.failing_read = static_cast<int>(number(w[1], 1, 1000000, "count"));
    // Set to 0 when no second count is given, which also undoes the one from an earlier statement.
    scenario.failing_reads =
        w.size() == 3 ? static_cast<int>(number(w[2], 1, 1000000, "count")) : 0;
  } else if (name == "held") {
    held(scenario, w);
  } else if (name == "waveform-lines") {
    scenario.waveform_lines = waveform_lines(w);
  } else if (name == "i2c-bus") {
    scenario.i2c_bus = on_off(w, 1, "'i2c-bus'");
  } else if (name == "spi") {
    scenario.spi_devices = spi_devices(w);
  } else if (name == "register-file") {
    scenario.register_files.push_back(register_file(scenario, w));
  } else if (name == "miss-wakeup") {
    if (w.size() > 2) throw ParseError{"'miss-wakeup' takes nothing, a count or 'always'"};
    if (w.size() == 1) {
      scenario.miss_wakeup = 1;
    } else if (w[1] == "always") {
      scenario.miss_wakeup = kMissAlways;
    } else {
      scenario.miss_wakeup = static_cast<int>(number(w[1], 1, 1000000, "count"));
    }
  } else if (name == "seed") {
    if (w.size() != 2) throw ParseError{"'seed' takes a number"};
    // The bound is a long long, so the full range of a 32-bit seed passes through number() before
    // the cast.
    scenario.seed = static_cast<uint32_t>(number(w[1], 0, 0xffffffffLL, "seed"));
  } else if (name == "at") {
    if (w.size() < 3) throw ParseError{"'at' needs a time and a command"};
    const Nanos at = seconds(w[1]);
    // The command as written, from its first word to its last.
    const char* first = w[2].data();
    // Both pointers lie in the same line, because the words are views into it. Copying the range
    // keeps the blanks between words as written, and the string owns its text once the input is
    // gone.
    const char* last = w.back().data() + w.back().size();
    scenario.timeline.push_back(TimedCommand{at, command(w, 2), std::string(first, last)});
  } else {
    throw ParseError{"unknown statement " + quoted(name)};
  }
}

}  // namespace

// Treats its text like one line of a scenario: a carriage return at the end and a `#` comment are
// dropped. Text with nothing else in it is an error here, where parse_scenario skips such a line.
// The words live only as long as text, and only within this call.
Command parse_command(std::string_view text) {
  try {
    const std::string_view statement = statement_of(text);
    check_bytes(statement);
    const Words words = split(statement);
    if (words.empty()) throw ParseError{"no command"};
    return command(words, 0);
  } catch (const ParseError& error) {
    throw std::invalid_argument(error.message);
  }
}

// Reads the text line by line into a Scenario that starts from its defaults, then makes the checks
// that need all of it. The first error ends the parse with std::invalid_argument, its message
// beginning `NAME:LINE:`; no partly filled Scenario is returned.
Scenario parse_scenario(std::string_view text, const std::string& name) {
  Scenario scenario;
  int number_of_line = 0;
  int held_line = 0;           // of the last held statement
  int register_file_line = 0;  // of the last register-file statement
  int waveform_line = 0;       // of the last waveform-lines statement
  while (!text.empty()) {
    ++number_of_line;
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // Moves past the newline as well, so a newline at the very end does not add an empty line.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    try {
      const std::string_view stated = statement_of(line);
      check_bytes(stated);
      const Words words = split(stated);
      // Blank and comment lines are skipped only after they were counted, so line numbers match
      // the file.
      if (words.empty()) continue;
      statement(scenario, words);
      // These line numbers are kept for the checks after the loop, which would otherwise have no
      // line to name in their errors.
      if (words[0] == "held") held_line = number_of_line;
      if (words[0] == "register-file") register_file_line = number_of_line;
      if (words[0] == "waveform-lines") waveform_line = number_of_line;
    } catch (const ParseError& error) {
      throw std::invalid_argument(escaped(name) + ":" + std::to_string(number_of_line) + ": " +
                                  error.message);
    }
  }
  // Held lines must lie on the header's chip, whatever the chips' order.
  const std::optional<int> header = scenario.chips.header();
  // With no header chip in the layout the bound is 54, which each number accepted by held()
  // already meets.
  const int lines = header ? scenario.chips.devices[*header].lines : kLastLine + 1;
  for (const int gpio : scenario.held_lines) {
    if (gpio >= lines) {
      throw std::invalid_argument(escaped(name) + ":" + std::to_string(held_line) + ": held line " +
                                  std::to_string(gpio) + " is past the header chip's " +
                                  std::to_string(lines) + " lines");
    }
  }
  if (lines < 64 && (scenario.waveform_lines >> lines) != 0) {
    throw std::invalid_argument(escaped(name) + ":" + std::to_string(waveform_line) +
                                ": a waveform line past the header chip's " +
                                std::to_string(lines) + " lines");
  }
  // A register file cannot answer where the expander does.
  if (std::any_of(scenario.register_files.begin(), scenario.register_files.end(),
                  [&](const RegisterFileSetUp& file) {
                    // Compared only now because `address` may come after `register-file` in the
                    // text.
                    return file.address == scenario.expander_address;
                  })) {
    throw std::invalid_argument(escaped(name) + ":" + std::to_string(register_file_line) +
                                ": a register file at the expander's address");
  }
  // Commands may be written in any order of time. The sort is stable, so those given for the same
  // instant keep the order of the text.
  std::stable_sort(scenario.timeline.begin(), scenario.timeline.end(),
                   [](const TimedCommand& a, const TimedCommand& b) { return a.at < b.at; });
  return scenario;
}

}  // namespace sim
