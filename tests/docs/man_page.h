// A manual page's text as a reader sees it: its roff markup taken away, cut
// into paragraphs (a tagged paragraph's tag with its body, a line of a
// no-fill block on its own), each on one line with single blanks.
#pragma once

#include <string>
#include <vector>

namespace docs {

std::vector<std::string> man_paragraphs(const std::string& roff);

}  // namespace docs
