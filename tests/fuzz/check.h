// What a fuzz target holds the parser to: a fault ends the process at
// once with the input's fault named, as a sanitizer would.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

// Printable ASCII and tabs only: nothing a terminal would act on.
inline bool printable(std::string_view text) {
  for (const char c : text) {
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

}  // namespace fuzz
