#include "tests/docs/entries.h"

#include <regex>

namespace docs {

bool has_entry(const std::string& format, const std::vector<std::string>& paragraphs) {
  for (const std::string& pattern : line_patterns(format)) {
    const std::regex line(pattern);
    bool found = false;
    for (const std::string& paragraph : paragraphs) {
      if (std::regex_search(paragraph, line)) {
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
