// A line of fields on a screen of a given width: the fields in order, joined
// by a separator, each shown whole or not at all, so that a narrow terminal
// loses the fields that do not fit rather than a cut one's end.
#pragma once

#include <string>
#include <vector>

namespace panel {

// The columns UTF-8 text takes, each glyph the panel draws one column wide.
int columns_of(const std::string& text);

// The fields that fit in `width` columns, in order, joined by `separator`: a
// field that does not fit is left out, and the ones after it still may.
std::string fitted_fields(const std::vector<std::string>& fields, const std::string& separator,
                          int width);

}  // namespace panel
