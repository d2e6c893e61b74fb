// What has crossed an I2C bus: how many transfers, how many of them failed,
// and the last one.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

struct LastTransfer {
  enum class Kind { none, read, write };
  Kind kind = Kind::none;
  uint8_t reg = 0;
  uint8_t value = 0;  // what was read or written; nothing when it failed
  bool failed = false;

  bool operator==(const LastTransfer&) const = default;
};

struct BusTraffic {
  uint64_t transfers = 0;
  uint64_t failed = 0;
  LastTransfer last;

  // value: what crossed, none when the transfer failed.
  void note(LastTransfer::Kind kind, uint8_t reg, std::optional<uint8_t> value) {
    ++transfers;
    if (!value) ++failed;
    last = {kind, reg, value.value_or(0), !value};
  }
  bool operator==(const BusTraffic&) const = default;
};

}  // namespace sim
