// Every link of the README and of docs/ resolves: a file or directory of the
// source tree, and an anchor that one of the file's headings makes. Links
// to addresses outside the tree are left alone (the tests have no network).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/docs/markdown.h"
#include "tests/support/check_row.h"
#include "tests/support/read_file.h"

namespace {

namespace fs = std::filesystem;

// The root that the paths below are built on and that failure messages are made relative to; the
// build passes it in as a macro.
const fs::path kSource = CAT9555_SOURCE_DIR;

// rfind with position 0 can only match at the very start, so this is a prefix test: an address
// further along in a target does not count.
bool outside(const std::string& target) {
  return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
         target.rfind("mailto:", 0) == 0;
}

// The README and the .md files directly in docs/; directory_iterator does not go down into
// subdirectories.
std::vector<fs::path> documents() {
  std::vector<fs::path> files = {kSource / "README.md"};
  for (const auto& entry : fs::directory_iterator(kSource / "docs")) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes failures come out in the same order
  // on every machine.
  std::sort(files.begin(), files.end());
  return files;
}

// What is wrong with the link in the document, or "" when it resolves.
std::string fault(const fs::path& document, const std::string& target) {
  if (target.empty()) return "an empty link";
  const size_t hash = target.find('#');
  // Without a '#', hash is npos and the whole target is the path. With "#quick-start" the path is
  // empty, which stands for the document itself.
  const std::string path = target.substr(0, hash);
  // Relative to the document's own directory, so "../README.md" in docs/board.md becomes README.md
  // at the root.
  const fs::path file = path.empty() ? document : (document.parent_path() / path).lexically_normal();
  const std::string relative = fs::relative(file, kSource).string();
  // Comes before the existence check, so a file that happens to exist beside the tree on one
  // machine is still a fault.
  if (relative.rfind("..", 0) == 0) return "outside the source tree";
  if (!fs::exists(file)) return "no such file, " + relative;
  // A link without an anchor is done once its target exists, and that may be a directory.
  if (hash == std::string::npos) return "";
  if (file.extension() != ".md") return "an anchor into a file that is not Markdown";
  const std::string anchor = target.substr(hash + 1);
  const std::vector<std::string> anchors = docs::markdown_anchors(support::read_file(file));
  if (std::find(anchors.begin(), anchors.end(), anchor) == anchors.end()) {
    return "no heading of " + relative + " makes #" + anchor;
  }
  return "";
}

TEST(Docs, EveryLinkResolves) {
  int links = 0;
  for (const fs::path& document : documents()) {
    for (const docs::Link& link : docs::markdown_links(support::read_file(document))) {
      if (outside(link.target)) continue;
      // Counted after the outside links are skipped, so web addresses cannot help reach the
      // minimum below, which guards against a link finder that finds nothing.
      ++links;
      const std::string why = fault(document, link.target);
      EXPECT_EQ(why, "") << fs::relative(document, kSource).string() << ":" << link.line << ": ("
                         << link.target << ")";
    }
  }
  // The README alone links into docs/ and the manual pages.
  EXPECT_GE(links, 20);
}

TEST(Docs, HeadingsMakeGitHubsAnchors) {
  const std::string markdown =
      "# The panel\n"
      "## Inside `sim/`\n"
      "```\n"
      "# not a heading\n"
      "```\n"
      "### The build: liblgpio or the simulated board\n"
      "## The documentation's own tests\n"
      "## The panel\n"
      "#hashtag\n";
  // The fenced line and "#hashtag", which has no blank after its '#', give no anchor. The second
  // "The panel" gets "-1".
  const std::vector<std::string> expected = {"the-panel", "inside-sim",
                                             "the-build-liblgpio-or-the-simulated-board",
                                             "the-documentations-own-tests", "the-panel-1"};
  EXPECT_EQ(docs::markdown_anchors(markdown), expected);
}

TEST(Docs, LinksAreFoundOutsideCode) {
  const std::string markdown =
      "See [the board](docs/board.md#trace-files) and [here](#quick-start \"title\").\n"
      "`[not](a-link)` and\n"
      "```\n"
      "[nor](this)\n"
      "```\n"
      "![picture](docs/timing.png), [a](<with blank.md>)\n";
  const std::vector<docs::Link> links = docs::markdown_links(markdown);
  std::vector<std::pair<std::string, int>> found;
  found.reserve(links.size());
  for (const docs::Link& l : links) found.emplace_back(l.target, l.line);
  const std::vector<std::pair<std::string, int>> expected = {
      {"docs/board.md#trace-files", 1},
      {"#quick-start", 1},
      {"docs/timing.png", 6},
      {"with blank.md", 6}};
  EXPECT_EQ(found, expected);
}

}  // namespace
