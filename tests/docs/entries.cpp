#include "tests/docs/entries.h"

#include <string>
#include <string_view>
#include <vector>

namespace docs {

namespace {

// A line's pattern (line_patterns) is literal text, with "\c" for a
// character that would mean something to a regular expression and "(.+?)"
// for a conversion: any text of one character or more. The
// pattern is taken apart into its literal runs, each with whether text
// stands before it, and matched by finding each run at its earliest place:
// a later place for one run only leaves less room for the next. A
// std::regex did the same and took half a minute under the sanitizers.
struct Run {
  bool after_any;  // text of one character or more comes first
  std::string text;
};

constexpr std::string_view kAny = "(.+?)";

std::vector<Run> runs_of(const std::string& pattern, bool& ends_with_any) {
  std::vector<Run> runs{{false, ""}};
  ends_with_any = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, kAny.size(), kAny) == 0) {
      runs.push_back({true, ""});
      i += kAny.size() - 1;
      continue;
    }
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    runs.back().text += pattern[i];
  }
  if (runs.back().text.empty() && runs.back().after_any) {
    runs.pop_back();
    ends_with_any = true;
  }
  return runs;
}

// A page's paragraphs are joined into one line each (man_paragraphs), so
// "any text" is any character.
bool matches(const std::vector<Run>& runs, bool ends_with_any, const std::string& paragraph) {
  size_t end = 0;
  for (size_t k = 0; k < runs.size(); ++k) {
    const size_t from = k == 0 ? 0 : end + (runs[k].after_any ? 1 : 0);
    const size_t at = paragraph.find(runs[k].text, from);
    if (at == std::string::npos) return false;
    end = at + runs[k].text.size();
  }
  return !ends_with_any || end < paragraph.size();
}

}  // namespace

bool has_entry(const std::string& format, const std::vector<std::string>& paragraphs) {
  for (const std::string& pattern : line_patterns(format)) {
    bool ends_with_any = false;
    const std::vector<Run> runs = runs_of(pattern, ends_with_any);
    bool found = false;
    for (const std::string& paragraph : paragraphs) {
      if (matches(runs, ends_with_any, paragraph)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

std::vector<Message> without_entry(const std::vector<Message>& messages,
                                   const std::vector<std::string>& paragraphs) {
  std::vector<Message> missing;
  for (const Message& message : messages) {
    if (!has_entry(message.text, paragraphs)) missing.push_back(message);
  }
  return missing;
}

}  // namespace docs
