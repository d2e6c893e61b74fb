// The messages a C++ source file prints: the string literals in the calls
// that write to a stream (printf, fprintf, puts, fputs, dprintf) and in the
// check's reports (Report_ok, Report_fail, Report_skip), adjacent literals
// joined as the compiler joins them, escapes decoded. Comments are skipped.
#pragma once

#include <string>
#include <vector>

namespace docs {

struct Message {
  std::string text;  // the literal's bytes: a format, with its conversions
  int line = 0;      // where the call starts
};

std::vector<Message> source_messages(const std::string& source);

// A format's lines, each as a regular expression that matches the line in a
// page's text: blanks at either end dropped and runs of blanks made one,
// each conversion (%s, %d, %02x) standing for any text, the usage text
// (from a line that starts with "Usage:" on) left out, and a line without a
// word of three letters (a separator, an escape) left out too.
std::vector<std::string> line_patterns(const std::string& format);

}  // namespace docs
