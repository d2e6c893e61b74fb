// Every message the program (src/) and the check (check/) can print has its
// entry in their manual page, the one place that says what each means; and
// the pieces that decide it: the messages found in a source, a page's text,
// and the match of a format against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/docs/entries.h"
#include "tests/docs/man_page.h"
#include "tests/docs/source_messages.h"
#include "tests/support/check_row.h"
#include "tests/support/read_file.h"

namespace {

const std::string kSource = CAT9555_SOURCE_DIR;

// A format the code holds but never prints: the board access layer's pin
// read, which the program does not call, prints its own debugging line.
struct Unprinted {
  // Relative to the source tree, in the form sources_under returns; the comparison is exact.
  const char* file;
  // The text after C++ escapes are resolved, as source_messages gives it, not as it is spelled in
  // the source.
  const char* format;
};
// A row exempts its format wherever it stands in that one file; the same text in another file
// still needs an entry.
constexpr Unprinted kUnprinted[] = {{"src/lgpio.cpp", "port:%d\r\n"}};

bool unprinted(const std::string& file, const std::string& format) {
  return std::any_of(std::begin(kUnprinted), std::end(kUnprinted), [&](const Unprinted& u) {
    return file == u.file && format == u.format;
  });
}

// Spells out newlines and carriage returns so that a failure shows the message on one line.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Each source file under DIR, as a path relative to the source tree.
std::vector<std::string> sources_under(const std::string& dir) {
  std::vector<std::string> files;
  // Goes into subdirectories too, so a source added deeper in the tree is covered without a change
  // here.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource + "/" + dir)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) {
      files.push_back(std::filesystem::relative(entry.path(), kSource).string());
    }
  }
  // Gives the failures a stable order, since directory iteration promises none.
  std::sort(files.begin(), files.end());
  return files;
}

// Each directory is held against its own page only: a message of check/ that just the src/ page
// explains still fails.
TEST(Docs, EveryMessageHasAnEntryInTheManual) {
  struct Book {
    const char* dir;
    const char* page;
  };
  for (const Book& book : {Book{"src", "packaging/cat9555.1"},
                           Book{"check", "packaging/cat9555-check.1"}}) {
    const std::string roff = support::read_file(kSource + "/" + book.page);
    // An empty page stops the test here under its own name, instead of giving a long list of
    // messages without an entry.
    ASSERT_FALSE(roff.empty()) << book.page;
    const std::vector<std::string> paragraphs = docs::man_paragraphs(roff);
    int messages = 0;
    for (const std::string& file : sources_under(book.dir)) {
      std::vector<docs::Message> found = docs::source_messages(support::read_file(kSource + "/" + file));
      // Taken out before the count, so exempted formats do not help to reach the minimum of
      // messages below.
      found.erase(std::remove_if(found.begin(), found.end(),
                                 [&](const docs::Message& m) { return unprinted(file, m.text); }),
                  found.end());
      messages += static_cast<int>(found.size());
      // ADD_FAILURE does not stop the test, so one run lists all the messages that lack an entry.
      for (const docs::Message& m : docs::without_entry(found, paragraphs)) {
        ADD_FAILURE() << file << ":" << m.line << ": \"" << shown(m.text) << "\" has no entry in "
                      << book.page;
      }
    }
    // A harvest that finds nothing would pass whatever the pages say.
    EXPECT_GE(messages, 10) << "messages found under " << book.dir << "/";
  }
}

// The sample holds what could mislead the search: calls inside comments, a quote as a character
// literal, a literal split over two lines, a choice between two literals, and snprintf, which
// fills a buffer and prints nothing.
TEST(Docs, MessagesAreTheLiteralsOfPrintingCalls) {
  const std::string source = R"(
// printf("a comment: never printed\n");
/* fprintf(stderr, "nor this\n"); */
void f(bool pi5, int n) {
  const char quote = '"';
  printf("cfg_port%d:%x \r\n", n, n);
  fprintf(stderr,
          "cat9555: no gpiochip%d on this kernel; "
          "using gpiochip%d\n", n, n);
  puts(pi5 ? "open pi 5 gpiochip" : "open pi gpiochip");
  Report_fail(what, "no \"%s\" at \x41", name);
  snprintf(text, size, "%s, %u lines", label, lines);
  std::fputs("tab\there\n", stdout);
}
)";
  // In the raw string a "\n" is still a backslash and a letter, as in a real source file; the
  // expected texts below hold the resolved characters, with \x41 as "A".
  const std::vector<docs::Message> found = docs::source_messages(source);
  const std::vector<std::pair<std::string, int>> expected = {
      {"cfg_port%d:%x \r\n", 6},
      {"cat9555: no gpiochip%d on this kernel; using gpiochip%d\n", 7},
      {"open pi 5 gpiochip", 10},
      {"open pi gpiochip", 10},
      {"no \"%s\" at A", 11},
      {"tab\there\n", 13}};
  // Must stop the test on a mismatch, because the loop below indexes expected by the positions of
  // found.
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].text, expected[i].first) << i;
    EXPECT_EQ(found[i].line, expected[i].second) << i;
  }
}

TEST(Docs, APageReadsAsItsReaderSeesIt) {
  // Each doubled backslash is a single one in the page, so "\\-" reaches the function as the
  // escape for a hyphen.
  const std::string roff =
      ".TH X 1\n"
      ".SH DIAGNOSTICS\n"
      "The probe says\n"
      ".B gpiochip0 open failed\n"
      "when the chip\\-less board \\(lqfails\\(rq.\n"
      ".TP\n"
      ".BI \"cat9555: cannot read configuration port \" N \" (register \" R \"): \" REASON\n"
      "Printed in place of the\n"
      ".BI cfg_port N\n"
      "line.\n"
      ".\\\" a comment\n"
      ".nf\n"
      "open pi gpiochip\n"
      "cfg_port0:0\n"
      ".fi\n"
      ".PP\n"
      "\\fBbold\\fR and\\ a\\&   blank\n";
  // The tag, the lines after it and the .BI line inside them form one paragraph. The words of .BI
  // are joined without a blank, hence "cfg_portN".
  const std::string tagged =
      "cat9555: cannot read configuration port N (register R): REASON Printed in place of the "
      "cfg_portN line.";
  // The .TH line and the comment leave nothing. The two lines between .nf and .fi stand alone, and
  // the last entry shows a zero-width escape dropped and three blanks made one.
  const std::vector<std::string> expected = {
      "DIAGNOSTICS",
      "The probe says gpiochip0 open failed when the chip-less board \"fails\".",
      tagged,
      "open pi gpiochip",
      "cfg_port0:0",
      "bold and a blank"};
  EXPECT_EQ(docs::man_paragraphs(roff), expected);
}

TEST(Docs, AFormatMatchesItsEntry) {
  struct Case {
    const char* name;
    const char* format;
    const char* paragraph;
    // Whether has_entry should accept the format when the paragraph is the only one on the page.
    bool entry;
  };
  // Rows come in accepting and refusing kinds, so a match that became too loose fails as surely as
  // one too strict. In "port 1:" the literal text reaches the end of the paragraph and leaves the
  // conversion no character, so it is refused; in "cfg_port0:0" each conversion gets one.
  const Case cases[] = {
      {"conversions stand for the placeholders",
       "cat9555: cannot read configuration port %d (register %d): %s\n",
       "cat9555: cannot read configuration port N (register R): REASON Printed instead.", true},
      {"a changed word is no entry", "cat9555: cannot open I2C bus 1 address 0x27: %s\n",
       "cat9555: cannot open I2C bus 1 at 0x27: REASON", false},
      {"a shortened message is no entry",
       "cat9555: expander 0x27 on I2C bus 1 answers again; configured again\n",
       "cat9555: expander 0x27 on I2C bus 1 answers again", false},
      {"carriage returns and trailing blanks do not count", "cfg_port%d:%x \r\n",
       "cfg_port0:0", true},
      {"a conversion needs some text", "port 1:%x\r\n", "port 1:", false},
      {"%% is a percent sign", "100%% of %s", "100% of the lines", true},
      {"regex characters are literal", "(a+b)*%s", "(a+b)*c", true},
      {"each line must be found", "first line\nsecond line\n", "first line", false},
      {"a line without a word needs nothing", "\\x%02x", "", true},
      {"the usage text needs nothing", "'\nUsage: cat9555-check [--help]\n", "", true},
  };
  for (const Case& c : cases) {
    support::check_row(c.name, [&] {
      EXPECT_EQ(docs::has_entry(c.format, {c.paragraph}), c.entry);
    });
  }
}

// The test above fails on a new message: a source with one message more
// than its page explains gets exactly that message named.
TEST(Docs, AMessageWithoutAnEntryIsNamed) {
  // Two messages of the same shape, of which the page below explains only the first, so the
  // missing one must be told apart by its words.
  const std::string source =
      "void f() {\n"
      "  fprintf(stderr, \"cat9555: cannot open the GPIO chip: %s\\n\", why);\n"
      "  fprintf(stderr, \"cat9555: the expander is on fire: %s\\n\", why);\n"
      "}\n";
  // The tag and its body become one paragraph, in which REASON stands where the format has %s.
  const std::vector<std::string> page = docs::man_paragraphs(
      ".TP\n.BI \"cat9555: cannot open the GPIO chip: \" REASON\nNo permission.\n");
  const std::vector<docs::Message> missing = docs::without_entry(docs::source_messages(source), page);
  // The checks below read missing[0], so an empty list has to end the test here.
  ASSERT_EQ(missing.size(), 1U);
  EXPECT_EQ(missing[0].text, "cat9555: the expander is on fire: %s\n");
  EXPECT_EQ(missing[0].line, 3);
}

}  // namespace
