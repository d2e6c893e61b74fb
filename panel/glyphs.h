// The few characters the panel draws that are not ASCII, with ASCII in
// their place where the terminal's locale is not UTF-8.
#pragma once

namespace panel {

struct Glyphs {
  bool utf8;
  const char* rule;  // one cell of a horizontal rule
  const char* dot;   // between items on one line
  const char* high;  // a pin at level 1
  const char* low;   // a pin at level 0
};

inline constexpr Glyphs kUtf8Glyphs{true, "\u2500", "\u00b7", "\u25cb", "\u25cf"};
inline constexpr Glyphs kAsciiGlyphs{false, "-", "|", "1", "0"};

// By the locale's character set (after setlocale(LC_ALL, "")).
const Glyphs& terminal_glyphs();

}  // namespace panel
