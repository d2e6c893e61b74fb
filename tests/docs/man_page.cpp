/*
 * Turns roff source into plain one-line paragraphs in which message formats can be looked up.
 * man_paragraphs walks the source line by line and tells text from requests; text goes through
 * unescape, the arguments of font requests are first split and joined again, and the pieces
 * collect in a Paragraphs object. Breaking requests, empty lines and no-fill mode decide where one
 * paragraph stops and the next starts. Blanks are tidied only when a paragraph is closed, so the
 * earlier steps may leave doubled ones.
 */
#include "tests/docs/man_page.h"

#include <cstddef>

namespace docs {

namespace {

// The named characters and escapes a page of ours may hold, as plain ASCII:
// a reader who copies a message from the page gets the program's bytes.
std::string unescape(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // A backslash that ends the line has nothing to escape and is kept as it is.
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == '-' || c == '.' || c == '\'' || c == '`') {
      out += c == '`' ? '\'' : c;
    } else if (c == 'e' || c == '\\') {
      out += '\\';
    } else if (c == ' ' || c == '~') {
      out += ' ';
    } else if (c == '&' || c == '/' || c == ',' || c == '%' || c == ':') {
      // zero-width
    } else if (c == 'f' && i + 1 < line.size()) {
      // A font change: \fB, \fI, \fR, \fP, or \f(XX.
      if (line[i + 1] == '(') i += 2;
      // Leaves i on the last character of the font name, which the loop then steps over: 'B' in
      // \fB, or the second letter after "\f(", where the line above has moved i to the first.
      ++i;
    } else if (c == '(' && i + 2 < line.size()) {
      const std::string name = line.substr(i + 1, 2);
      i += 2;
      if (name == "dq" || name == "lq" || name == "rq") {
        out += '"';
      } else if (name == "aq" || name == "oq" || name == "cq") {
        out += '\'';
      } else if (name == "em" || name == "en" || name == "mi" || name == "hy") {
        out += '-';
      } else if (name == "ti") {
        out += '~';
      } else if (name == "ha") {
        out += '^';
      } else if (name == "rs") {
        out += '\\';
      } else {
        // A name not listed above still leaves one visible character instead of vanishing from the
        // text.
        out += '?';
      }
    } else if (c == '"') {
      break;  // a comment to the end of the line
    } else {
      out += c;
    }
  }
  return out;
}

// A request's arguments: blank-separated words, a double-quoted one may
// hold blanks (and "" stands for a quote).
std::vector<std::string> arguments(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    std::string word;
    if (text[i] == '"') {
      // Starts after the opening quote. A doubled quote adds one quote to the word, a single one
      // closes it, and without a closing quote the word runs to the end of the text.
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          word += '"';
          ++i;
        } else if (text[i] == '"') {
          ++i;
          break;
        } else {
          word += text[i];
        }
      }
    } else {
      while (i < text.size() && text[i] != ' ') word += text[i++];
    }
    // An empty quoted word is kept as a word, so the arguments after it hold their positions.
    words.push_back(word);
  }
  return words;
}

bool one_of(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

// Gathers pieces of text into the current paragraph until end() closes it. Closing with nothing
// gathered adds nothing, so callers may call end() as often as they like.
class Paragraphs {
 public:
  void add(const std::string& text) {
    if (text.empty()) return;
    if (!current_.empty()) current_ += ' ';
    current_ += text;
  }
  // Tabs become blanks, runs shrink to one, and blanks at either end go: "  a \t b " is stored as
  // "a b".
  void end() {
    std::string tidy;
    for (const char c : current_) {
      const bool blank = c == ' ' || c == '\t';
      if (blank && (tidy.empty() || tidy.back() == ' ')) continue;
      tidy += blank ? ' ' : c;
    }
    while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    if (!tidy.empty()) all_.push_back(tidy);
    current_.clear();
  }
  std::vector<std::string> take() {
    // The last paragraph of a page may have no request after it to close it.
    end();
    return all_;
  }

 private:
  std::string current_;
  std::vector<std::string> all_;
};

}  // namespace

std::vector<std::string> man_paragraphs(const std::string& roff) {
  Paragraphs paragraphs;
  bool no_fill = false;
  size_t start = 0;
  while (start < roff.size()) {
    size_t end = roff.find('\n', start);
    if (end == std::string::npos) end = roff.size();
    const std::string line = roff.substr(start, end - start);
    // After a last line without a newline this lies past the end of the text, which stops the
    // loop.
    start = end + 1;
    if (line.empty()) {
      paragraphs.end();
      continue;
    }
    // Only a line that starts with '.' or an apostrophe is a request; everything else is text.
    if (line[0] != '.' && line[0] != '\'') {
      paragraphs.add(unescape(line));
      if (no_fill) paragraphs.end();
      continue;
    }
    const size_t name_end = line.find(' ');
    // For ".SH NAME" the blank is at 3, so two characters are taken from position 1: "SH".
    const std::string name = line.substr(1, name_end == std::string::npos ? std::string::npos
                                                                        : name_end - 1);
    const std::string rest = name_end == std::string::npos ? "" : line.substr(name_end + 1);
    if (one_of(name, {"SH", "SS", "TP", "PP", "LP", "P", "IP", "HP", "TH", "RS", "RE", "br", "sp",
                      "TQ", "EX", "EE"})) {
      // For TP this closes only what came before. Nothing closes between the tag line and the body
      // that follow, so they run on into one paragraph.
      paragraphs.end();
      if (name == "SH" || name == "SS") {
        paragraphs.add(unescape(rest));
        paragraphs.end();
      } else if (name == "IP" && !rest.empty()) {
        // Only the first argument is the tag; an indent after it is not text. The paragraph stays
        // open for the body, and an empty tag adds nothing.
        paragraphs.add(unescape(arguments(rest).front()));
      }
      if (name == "EX") no_fill = true;
      if (name == "EE") no_fill = false;
    } else if (name == "nf") {
      paragraphs.end();
      no_fill = true;
    } else if (name == "fi") {
      no_fill = false;
    } else if (one_of(name, {"B", "I", "SM", "SB"})) {
      std::string text;
      for (const std::string& word : arguments(rest)) text += (text.empty() ? "" : " ") + word;
      paragraphs.add(unescape(text));
      if (no_fill) paragraphs.end();
    } else if (one_of(name, {"BI", "BR", "IB", "IR", "RB", "RI"})) {
      // Alternating fonts: the words are joined without a blank.
      std::string text;
      // Blanks inside quotes survive, so the words "port " and N give "port N", while cfg_port and
      // N give "cfg_portN".
      for (const std::string& word : arguments(rest)) text += word;
      paragraphs.add(unescape(text));
      if (no_fill) paragraphs.end();
    }
    // Anything else (comments, .ad, .hy, .ne) holds no text of the page.
  }
  return paragraphs.take();
}

}  // namespace docs
