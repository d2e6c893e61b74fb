/*
 * Joins the expander, its bus and the nets around its pins. Commands change the cable, the faults
 * or the INT wiring, and settle then works out levels from the expander's outputs, the cable and
 * the outside drives. A changed cable or INT wiring therefore reaches the returned levels only at
 * the next settle, while describe reports the drivers of the last one.
 */
#include "sim/board/wiring.h"

#include <variant>

#include "sim/scenario/overloaded.h"

namespace sim {

Wiring::Wiring(uint32_t seed, int address, Part part) : expander_(part), address_(address) {
  bus_.attach(address_, expander_);
  bus_.seed(seed);
}

void Wiring::add_register_file(const RegisterFileSetUp& set_up) {
  // A second set-up for the same address adds its presets to the same file. Map nodes never move,
  // so the bus's pointer outlives later insertions.
  RegisterFile& file = register_files_[set_up.address];
  for (const auto& [reg, value] : set_up.preset) file.preset(reg, value);
  bus_.attach(set_up.address, file);
}

void Wiring::perform(const WiringCommand& command) {
  std::visit(Overloaded{
                 [this](const SetWiring& wiring) { loopback_ = wiring.connected; },
                 [this](const SetDeviceAnswering& device) {
                   bus_.set_answering(address_, device.answering);
                 },
                 [this](const SetPower& power) { expander_.set_power(power.on); },
                 [this](const FailTransfers& fail) { bus_.fail_next(fail.count, fail.kind); },
                 [this](const FailRate& rate) { bus_.fail_at_rate(rate.probability, rate.kind); },
                 [this](const SetIntWiring& int_wiring) { int_wiring_ = int_wiring.wiring; },
             },
             command);
}

void Wiring::describe(BoardState& state) const {
  state.loopback = loopback_;
  state.answering = bus_.answering(address_);
  state.powered = expander_.powered();
  state.address = address_;
  state.int_wiring = int_wiring_;
  state.pins = {expander_.pins(0), expander_.pins(1)};
  state.drivers = drivers_;
  state.int_asserted = expander_.int_asserted();
  state.traffic = bus_.traffic();
}

Wiring::Settled Wiring::settle(const std::array<PortDrive, 2>& outside) {
  PinDrivers drivers;
  drivers.loopback = loopback_;
  drivers.wires = wires_;
  for (int port = 0; port < 2; ++port) {
    drivers.external[port] = outside[port];
    drivers.outputs[port] = {expander_.output_mask(port), expander_.output_levels(port)};
  }
  // Both ports are solved together before either is set, since the cable lets one port's output
  // decide the other's level.
  const std::array<uint8_t, 2> levels = pin_levels(drivers);
  drivers_ = pin_drivers(drivers);
  expander_.set_pins(0, levels[0]);
  expander_.set_pins(1, levels[1]);
  // Read after both ports have their new levels, as an input change can move INT.
  const bool asserted = expander_.int_asserted();
  return {levels, asserted ? 0 : 1, int_line_level(asserted, int_wiring_), loopback_};
}

}  // namespace sim
