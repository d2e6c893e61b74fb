/*
 * A handle is the index of its slot, so a closed number is given out again: with 0 and 2 open, the
 * next open returns 1.
 */
#include "sim/board/handles.h"

namespace sim {

int HandleTable::open(const HandleEntry& entry) {
  for (int h = 0; h < kCapacity; ++h) {
    if (!slots_[h]) {
      slots_[h] = entry;
      return h;
    }
  }
  return -1;
}

const HandleEntry* HandleTable::find(int handle, HandleKind kind) const {
  if (handle < 0 || handle >= kCapacity || !slots_[handle] || slots_[handle]->kind != kind) {
    return nullptr;
  }
  return &*slots_[handle];
}

void HandleTable::close(int handle) {
  if (handle >= 0 && handle < kCapacity) slots_[handle].reset();
}

}  // namespace sim
