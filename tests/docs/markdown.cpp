/*
 * Finds link targets and heading anchors in Markdown with a line scanner rather than a full
 * parser. Both markdown_links and markdown_anchors take their lines from lines_of, which marks
 * fenced code so that they can skip it. Links are then searched with inline code blanked out,
 * while headings keep their code text, since it is part of the anchor.
 */
#include "tests/docs/markdown.h"

#include <cctype>
#include <cstddef>
#include <map>

namespace docs {

namespace {

// The document's lines, each with whether it is inside a fenced code block
// (a fence itself counts as inside).
std::vector<std::pair<std::string, bool>> lines_of(const std::string& markdown) {
  std::vector<std::pair<std::string, bool>> lines;
  bool fenced = false;
  size_t start = 0;
  while (start < markdown.size()) {
    size_t end = markdown.find('\n', start);
    if (end == std::string::npos) end = markdown.size();
    const std::string line = markdown.substr(start, end - start);
    const size_t indent = line.find_first_not_of(' ');
    const bool fence = indent != std::string::npos && line.compare(indent, 3, "```") == 0;
    if (fence) fenced = !fenced;
    // A closing fence has just switched fenced off, so the fence test is what still marks that
    // line as code.
    lines.emplace_back(line, fenced || fence);
    start = end + 1;
  }
  return lines;
}

// The line with its code spans (`...`) blanked out.
std::string without_code(const std::string& line) {
  // Code is overwritten, not cut out, so a link whose text is code keeps its brackets outside the
  // span and is still found.
  std::string out = line;
  bool code = false;
  for (char& c : out) {
    if (c == '`') {
      code = !code;
      c = ' ';
    } else if (code) {
      c = ' ';
    }
  }
  return out;
}

}  // namespace

std::vector<Link> markdown_links(const std::string& markdown) {
  std::vector<Link> links;
  int number = 0;
  for (const auto& [raw, code] : lines_of(markdown)) {
    // Counts skipped code lines too, which keeps the number equal to the line in the file, from 1.
    ++number;
    if (code) continue;
    const std::string line = without_code(raw);
    // Looks only at where the link text ends, so images are found as well.
    for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      const size_t end = line.find(')', at + 2);
      if (end == std::string::npos) continue;
      std::string target = line.substr(at + 2, end - at - 2);
      // This case must come first: the blank test below would cut "<with blank.md>" at its blank.
      if (!target.empty() && target.front() == '<') {
        // <...> holds a target with blanks.
        target = target.substr(1, target.find('>') - 1);
      } else if (const size_t blank = target.find(' '); blank != std::string::npos) {
        target.resize(blank);  // a title after the target
      }
      links.push_back({target, number});
    }
  }
  return links;
}

std::string anchor_of(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    // isalnum and tolower are undefined for negative values, which a plain char may hold. Bytes
    // from 0x80 up are kept so that UTF-8 letters stay whole.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || byte >= 0x80) {
      anchor += static_cast<char>(std::tolower(byte));
    } else if (c == ' ') {
      // Blanks are not merged: "a & b" loses the '&' and becomes "a--b".
      anchor += '-';
    } else if (c == '-' || c == '_') {
      anchor += c;
    }
  }
  return anchor;
}

std::vector<std::string> markdown_anchors(const std::string& markdown) {
  std::vector<std::string> anchors;
  std::map<std::string, int> seen;
  for (const auto& [line, code] : lines_of(markdown)) {
    if (code || line.empty() || line[0] != '#') continue;
    const size_t text = line.find_first_not_of('#');
    if (text == std::string::npos || line[text] != ' ') continue;
    // The loop below also takes off a closing run of '#', so "## Title ##" gives "Title".
    std::string heading = line.substr(text + 1);
    while (!heading.empty() && (heading.back() == ' ' || heading.back() == '#')) heading.pop_back();
    std::string anchor = anchor_of(heading);
    // Counted under the anchor without a suffix. The first "the-panel" finds 0 and stays bare, the
    // second finds 1 and becomes "the-panel-1".
    const int count = seen[anchor]++;
    if (count > 0) {
      anchor += '-';
      anchor += std::to_string(count);
    }
    anchors.push_back(anchor);
  }
  return anchors;
}

}  // namespace docs
