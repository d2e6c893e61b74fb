// I2C bus 1: the devices on it by address, and the faults a scenario puts
// on it. A transfer to an address where nothing answers fails like a
// missing acknowledge.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "sim/hardware/bus_traffic.h"
#include "sim/hardware/expander.h"
#include "sim/hardware/random.h"
#include "sim/hardware/register_file.h"

namespace sim {

enum class TransferKind { any, reads, writes };

class I2cBus {
 public:
  void attach(int address, Expander& device) { devices_[address] = Device{&device, true}; }
  // A register file answers at its address for good.
  void attach(int address, RegisterFile& device) { register_files_[address] = &device; }
  // Whether a transfer of several bytes at the device there goes on to the
  // other register of a pair (the expander), or to the next (a register file).
  bool pairs_registers(int address) const { return devices_.count(address) != 0; }
  // A device that stops answering keeps its state (a loose wire, not a
  // power cut).
  void set_answering(int address, bool answering);
  // The next `count` transfers of that kind fail on the bus.
  void fail_next(int count, TransferKind kind);
  // From now on each transfer of that kind fails with probability p (any:
  // reads and writes alike); draws come from the seeded generator.
  void fail_at_rate(double p, TransferKind kind);
  void seed(uint32_t seed) { random_ = Random(seed); }

  std::optional<uint8_t> read_byte_data(int address, uint8_t reg);
  bool write_byte_data(int address, uint8_t reg, uint8_t value);
  // A quick command: the address and the read/write bit, no data; true
  // when a device acknowledges.
  bool quick(int address, bool read);
  // A receive byte: nothing written on the bus, one byte read; at the
  // register the device's pointer (the last command) names.
  std::optional<uint8_t> receive_byte(int address);
  // A send byte: one byte written, the command alone, which sets the
  // device's pointer. A register file acknowledges any.
  bool send_byte(int address, uint8_t value);

  bool answering(int address) const;
  const BusTraffic& traffic() const { return traffic_; }

 private:
  struct Device {
    Expander* expander;
    bool answering;
  };
  bool take_failure(TransferKind kind);
  std::optional<uint8_t> read_on_wire(int address, uint8_t reg);
  bool write_on_wire(int address, uint8_t reg, uint8_t value);
  Expander* answering_device(int address);

  std::map<int, Device> devices_;
  std::map<int, RegisterFile*> register_files_;
  int fail_any_ = 0;
  int fail_reads_ = 0;
  int fail_writes_ = 0;
  double read_rate_ = 0;
  double write_rate_ = 0;
  Random random_;
  BusTraffic traffic_;
};

}  // namespace sim
