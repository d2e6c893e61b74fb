// Which messages a manual page explains: a message has an entry when each of
// its lines (line_patterns) matches within one paragraph of the page.
#pragma once

#include <string>
#include <vector>

#include "tests/docs/source_messages.h"

namespace docs {

bool has_entry(const std::string& format, const std::vector<std::string>& paragraphs);

// The messages of the list that have no entry among the paragraphs.
std::vector<Message> without_entry(const std::vector<Message>& messages,
                                   const std::vector<std::string>& paragraphs);

}  // namespace docs
