// lgpio's one table of handles, shared by GPIO chips, I2C and SPI devices:
// a new handle takes the lowest free slot.
#pragma once

#include <array>
#include <optional>

namespace sim {

enum class HandleKind { chip, i2c, spi };

struct HandleEntry {
  HandleKind kind;
  int device;  // chip number, I2C bus or SPI device
  int unit;    // I2C address, SPI channel, or the chip device (index in the layout)
};

class HandleTable {
 public:
  // As many slots as lgpio's table.
  static constexpr int kCapacity = 1024;

  // The new handle, or -1 when every slot is taken.
  int open(const HandleEntry& entry);
  // The entry behind handle if it is open and of that kind.
  const HandleEntry* find(int handle, HandleKind kind) const;
  void close(int handle);

 private:
  std::array<std::optional<HandleEntry>, kCapacity> slots_;
};

}  // namespace sim
