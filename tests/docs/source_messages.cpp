/*
 * Turns C++ source into the messages it prints, and a message's format into regular expressions
 * for its lines. source_messages cuts the whole source into names, decoded strings and single
 * characters, then looks for a printing call's name followed by an opening parenthesis and
 * collects the strings up to the matching one. line_patterns works on one format: it evens out
 * each line's blanks first, then tests the line for a word and escapes it into a pattern.
 */
#include "tests/docs/source_messages.h"

#include <cctype>
#include <cstddef>
#include <set>

namespace docs {

namespace {

// A string's text is its decoded contents without the quotes, so only kind tells the string "("
// from a parenthesis. Numbers come out as names.
struct Token {
  enum Kind { kName, kString, kOther } kind = kOther;
  std::string text;
  int line = 0;
};

// The cast keeps a byte above 0x7f from reaching isalnum as a negative int, which is undefined.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The literal from its opening quote at i; i ends after the closing one.
std::string literal(const std::string& s, size_t& i, int& line) {
  std::string out;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\n') ++line;
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'a': out += '\a'; break;
      case '0': out += '\0'; break;
      case 'x': {
        // Takes as many hex digits as follow: in \x1b[ the value goes 1, then 1 * 16 + 11 = 27,
        // and the bracket ends it.
        int value = 0;
        while (i + 1 < s.size() && hex_value(s[i + 1]) >= 0) value = value * 16 + hex_value(s[++i]);
        out += static_cast<char>(value);
        break;
      }
      default: out += c;
    }
  }
  ++i;
  return out;
}

std::vector<Token> tokens(const std::string& s) {
  std::vector<Token> all;
  int line = 1;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) i = s.size();
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? s.size() : end + 2;
      for (size_t k = i; k < stop; ++k) line += s[k] == '\n' ? 1 : 0;
      i = stop;
    } else if (c == '"') {
      // Saved first, since literal moves line on past newlines inside the string.
      const int at = line;
      all.push_back({Token::kString, literal(s, i, line), at});
    } else if (c == '\'') {
      // A character literal: skipped whole, so that '"' opens no string.
      for (++i; i < s.size() && s[i] != '\''; ++i) {
        // Steps over the escaped character, so that the quote in '\'' does not end the literal.
        if (s[i] == '\\') ++i;
      }
      ++i;
    } else if (is_name_char(c)) {
      const size_t start = i;
      while (i < s.size() && is_name_char(s[i])) ++i;
      all.push_back({Token::kName, s.substr(start, i - start), line});
    } else {
      all.push_back({Token::kOther, std::string(1, c), line});
      ++i;
    }
  }
  return all;
}

const std::set<std::string>& printing_calls() {
  static const std::set<std::string> names = {"printf",    "fprintf",     "dprintf",
                                              "puts",      "fputs",       "Report_ok",
                                              "Report_fail", "Report_skip"};
  return names;
}

bool has_word(const std::string& line) {
  int run = 0;
  for (const char c : line) {
    run = std::isalpha(static_cast<unsigned char>(c)) != 0 ? run + 1 : 0;
    if (run >= 3) return true;
  }
  return false;
}

// The length of the conversion at format[i] ('%'), 0 for "%%".
size_t conversion_length(const std::string& format, size_t i) {
  size_t k = i + 1;
  if (k < format.size() && format[k] == '%') return 0;
  while (k < format.size() && std::string("-+ #0").find(format[k]) != std::string::npos) ++k;
  while (k < format.size() && (std::isdigit(static_cast<unsigned char>(format[k])) != 0 ||
                               format[k] == '*' || format[k] == '.')) {
    ++k;
  }
  while (k < format.size() && std::string("hlLqjzt").find(format[k]) != std::string::npos) ++k;
  // For %02x at i = 0 the flag loop stops at k = 2 and the digit loop at 3, so the length is 3 + 1
  // - 0 = 4. A conversion cut short by the end of the line takes the rest of it.
  return k < format.size() ? k + 1 - i : format.size() - i;
}

std::string pattern_of(const std::string& line) {
  std::string pattern;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '%') {
      const size_t length = conversion_length(line, i);
      if (length == 0) {
        pattern += '%';
        ++i;
      } else {
        pattern += "(.+?)";
        // One less, as the loop's own ++i takes the last character.
        i += length - 1;
      }
    } else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace

std::vector<Message> source_messages(const std::string& source) {
  std::vector<Message> messages;
  const std::vector<Token> all = tokens(source);
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i].kind != Token::kName || printing_calls().count(all[i].text) == 0) continue;
    if (all[i + 1].text != "(") continue;
    int depth = 0;
    // True only right after a string of this call, so messages.back() is then the message to
    // extend. Any other token, such as a comma or a macro's name, makes the next string a new
    // message.
    bool joining = false;
    for (size_t k = i + 1; k < all.size(); ++k) {
      const Token& token = all[k];
      if (token.kind == Token::kString) {
        if (joining) {
          messages.back().text += token.text;
        } else {
          messages.push_back({token.text, all[i].line});
        }
        joining = true;
        continue;
      }
      joining = false;
      if (token.text == "(") ++depth;
      if (token.text == ")" && --depth == 0) break;
    }
  }
  return messages;
}

std::vector<std::string> line_patterns(const std::string& format) {
  std::vector<std::string> patterns;
  size_t start = 0;
  // With <=, an empty format or the end after a final newline gets one pass as an empty line,
  // which has_word drops; start then passes the size and the loop ends.
  while (start <= format.size()) {
    size_t end = format.find('\n', start);
    if (end == std::string::npos) end = format.size();
    std::string line;
    for (size_t i = start; i < end; ++i) {
      const char c = format[i] == '\t' || format[i] == '\r' ? ' ' : format[i];
      if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
      line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.rfind("Usage:", 0) == 0) break;
    if (has_word(line)) patterns.push_back(pattern_of(line));
    start = end + 1;
  }
  return patterns;
}

}  // namespace docs
