// What the documentation's Markdown holds for its links: each link's target
// (outside code), and the anchors its headings get, by GitHub's rule.
#pragma once

#include <string>
#include <vector>

namespace docs {

struct Link {
  std::string target;  // as written: a path, a path#anchor, #anchor, or an address
  int line = 0;
};

std::vector<Link> markdown_links(const std::string& markdown);

// The anchor of a heading's text: lower case, every character but letters,
// digits, blanks, '-' and '_' dropped, blanks made '-'.
std::string anchor_of(const std::string& heading);

// Every heading's anchor, outside code blocks; a repeated one gets -1, -2...
std::vector<std::string> markdown_anchors(const std::string& markdown);

}  // namespace docs
