#include "src/header_chip.h"

#include <lgpio.h>

#include <cstring>

namespace {

constexpr int kLastChip = 63;

constexpr const char* kHeaderLabels[] = {"pinctrl-rp1", "pinctrl-bcm2711", "pinctrl-bcm2835"};

// Of the last chip asked: lgpio copies the kernel's label, at most 31 bytes
// and a NUL.
lgChipInfo_t info{};

}  // namespace

const char* Chip_label(int32_t handle) {
  info = lgChipInfo_t{};
  if (lgGpioGetChipInfo(handle, &info) != 0) return nullptr;
  info.label[sizeof info.label - 1] = '\0';
  return info.label;
}

bool Is_header_label(const char* label) {
  if (label == nullptr) return false;
  for (const char* header : kHeaderLabels) {
    if (strcmp(label, header) == 0) return true;
  }
  return false;
}

// A missing number fails at once; the search stops at the first match,
// since each close sleeps 100 ms in lgpio.
int32_t Open_header_chip(int skip, int* chip, const char** label, bool* others) {
  *others = false;
  for (int number = 0; number <= kLastChip; ++number) {
    if (number == skip) continue;
    const int32_t handle = lgGpiochipOpen(number);
    if (handle < 0) continue;
    const char* found = Chip_label(handle);
    if (Is_header_label(found)) {
      *chip = number;
      *label = found;
      return handle;
    }
    *others = true;
    lgGpiochipClose(handle);
  }
  return -1;
}
