// The board's liblgpio.so.1 as the dynamic loader sees it: its soname is
// lgpio's, and its dynamic symbol table defines exactly lgpio's public
// functions (lgpio_functions.txt), none of the board's own C++.
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"

namespace {

struct Exports {
  std::string soname;
  std::set<std::string> defined;  // global and weak symbols the library defines
};

// Reads the library's section headers: .dynsym with its string table, and
// .dynamic for the soname. The library is built for this machine, so its
// ELF class and byte order are this process's.
Exports read_exports(const std::string& image) {
  Exports exports;
  if (image.size() < sizeof(ElfW(Ehdr))) return exports;
  const char* base = image.data();
  ElfW(Ehdr) header;
  std::memcpy(&header, base, sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return exports;
  auto section = [&](size_t index) {
    ElfW(Shdr) s;
    std::memcpy(&s, base + header.e_shoff + index * header.e_shentsize, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const ElfW(Shdr) s = section(i);
    const ElfW(Shdr) strings = section(s.sh_link);
    const char* names = base + strings.sh_offset;
    if (s.sh_type == SHT_DYNSYM) {
      for (size_t k = 1; k < s.sh_size / sizeof(ElfW(Sym)); ++k) {
        ElfW(Sym) symbol;
        std::memcpy(&symbol, base + s.sh_offset + k * sizeof symbol, sizeof symbol);
        const int binding = ELF64_ST_BIND(symbol.st_info);
        if (symbol.st_shndx == SHN_UNDEF) continue;
        if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
        exports.defined.insert(names + symbol.st_name);
      }
    } else if (s.sh_type == SHT_DYNAMIC) {
      for (size_t k = 0; k < s.sh_size / sizeof(ElfW(Dyn)); ++k) {
        ElfW(Dyn) entry;
        std::memcpy(&entry, base + s.sh_offset + k * sizeof entry, sizeof entry);
        if (entry.d_tag == DT_SONAME) exports.soname = names + entry.d_un.d_val;
      }
    }
  }
  return exports;
}

std::set<std::string> lgpio_functions() {
  std::set<std::string> names;
  std::istringstream lines(support::read_file(LGPIO_FUNCTIONS));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#') names.insert(line);
  }
  return names;
}

std::string listed(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text;
}

TEST(SharedLibrary, ExportsExactlyLgpiosPublicFunctionsUnderLgpiosSoname) {
  const std::set<std::string> wanted = lgpio_functions();
  // lgpio.h of 0.2.2 declares 80 functions.
  ASSERT_EQ(wanted.size(), 80U);
  const Exports exports = read_exports(support::read_file(LGPIO_SHARED_LIBRARY));
  EXPECT_EQ(exports.soname, "liblgpio.so.1");
  std::set<std::string> missing;
  std::set<std::string> extra;
  for (const std::string& name : wanted) {
    if (exports.defined.count(name) == 0) missing.insert(name);
  }
  for (const std::string& name : exports.defined) {
    if (wanted.count(name) == 0) extra.insert(name);
  }
  EXPECT_TRUE(missing.empty()) << "not exported:" << listed(missing);
  EXPECT_TRUE(extra.empty()) << "exported, and no lgpio function:" << listed(extra);
}

}  // namespace
