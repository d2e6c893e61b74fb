// The GPIO chip that carries the 40-pin header, known by its label: chip
// numbers differ between kernels and boards, line names between device
// trees.
#pragma once

#include <cstdint>

// The chip's label as lgpio gives it, or nullptr when it gives none.
const char* Chip_label(int32_t handle);

// Whether the label is one of the header's chip (Pi 5, Pi 4 and 400, Pi 0
// to 3).
bool Is_header_label(const char* label);

// Opens the first chip by number, other than skip, whose label is the
// header's, and closes every other chip it opened. Returns its handle and
// sets *chip to its number and *label to its label (valid until the next
// question), or returns -1 when there is none. *others tells whether it
// opened (and closed) any chip that is not the header's.
int32_t Open_header_chip(int skip, int* chip, const char** label, bool* others);
