/*
 * Compares the locale's codeset name exactly: any spelling but "UTF-8" selects the ASCII set.
 */
#include "panel/glyphs.h"

#include <langinfo.h>

#include <cstring>

namespace panel {

const Glyphs& terminal_glyphs() {
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? kUtf8Glyphs : kAsciiGlyphs;
}

}  // namespace panel
