#include "sim/files/message_text.h"

#include <algorithm>

namespace sim {

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      shown += "\\\\";
    } else if (byte >= 0x20 && byte <= 0x7e) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    }
  }
  return shown;
}

// Built by appending: GCC 12's -Wrestrict takes `"literal" + std::string`
// at -O3 for an overlapping copy (a false positive).
std::string shown(std::string_view word) {
  std::string text = "'";
  text += escaped(word.substr(0, std::min(word.size(), kShownBytes)));
  if (word.size() <= kShownBytes) {
    text += '\'';
    return text;
  }
  text += "...' (";
  text += std::to_string(word.size());
  text += " bytes, cut)";
  return text;
}

}  // namespace sim
