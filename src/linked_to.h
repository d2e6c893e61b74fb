// What the build links, as CMake's CAT9555_BOARD chose it: "HARDWARE", the
// real liblgpio, or "SIM", the simulated board, which drives nothing. The
// program's and the check's --version name it.
#pragma once

#include <string_view>

inline constexpr std::string_view kBoard = CAT9555_BOARD;
static_assert(kBoard == "HARDWARE" || kBoard == "SIM", "CAT9555_BOARD is HARDWARE or SIM");
inline constexpr const char* kLinkedTo = kBoard == "SIM" ? "simulated board" : "liblgpio";
