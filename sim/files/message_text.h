// How the board's messages show text they quote: a path, a word of a
// scenario, a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// Text as a message may show it: printable ASCII as it is, a backslash
// doubled, every other byte as \xNN.
std::string escaped(std::string_view text);

// The most bytes of a word or command that a message shows.
constexpr size_t kShownBytes = 40;

// A word or command as a message quotes it: escaped, in single quotes; one
// longer than kShownBytes cut there and marked, with its length:
// 'p1 0xfe', 'AAAA...' (10485760 bytes, cut).
std::string shown(std::string_view word);

}  // namespace sim
