/*
 * Measures UTF-8 text in columns and joins the fields that fit a width.
 */
#include "panel/status_line.h"

namespace panel {

int columns_of(const std::string& text) {
  int columns = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++columns;
  }
  return columns;
}

std::string fitted_fields(const std::vector<std::string>& fields, const std::string& separator,
                          int width) {
  std::string line;
  int used = 0;
  for (const std::string& field : fields) {
    // The separator counts only after a first field: at width 9 with " | ", "abcd", "efghij" and
    // "kl" give "abcd | kl".
    const int more = (line.empty() ? 0 : columns_of(separator)) + columns_of(field);
    if (used + more > width) continue;
    if (!line.empty()) line += separator;
    line += field;
    used += more;
  }
  return line;
}

}  // namespace panel
