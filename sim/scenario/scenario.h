// Scenario files: the board's set-up and the stimulus it plays over time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sim/hardware/chip_layout.h"
#include "sim/hardware/clock.h"
#include "sim/hardware/i2c_bus.h"
#include "sim/hardware/nets.h"

namespace sim {

// Drive pins of a port from outside, or stop driving them.
struct PinDrive {
  int port;
  uint8_t mask;
  std::optional<uint8_t> levels;  // nullopt: release
};
struct SetWiring {
  bool connected;
};
struct SetDeviceAnswering {
  bool answering;
};
// The expander's supply: off, it answers nothing and lets INT go; on, it
// starts again from its power-on registers.
struct SetPower {
  bool on;
};
struct FailTransfers {
  int count;
  TransferKind kind;
};
// A pin change inside the next read of a register (0..7), after the device
// answered.
struct DuringRead {
  int reg;
  PinDrive drive;
};
// From now on each transfer of that kind fails with this probability.
struct FailRate {
  double probability;
  TransferKind kind;
};
struct SetIntWiring {
  IntWiring wiring;
};
// A square wave driven from outside onto one pin, then released.
struct StartChatter {
  int port;
  int pin;
  double hz;
  Nanos length;
};
// Whether /dev/i2c-1 is there (i2c-dev loaded, its node's group set): an
// open fails while it is not; a handle opened before keeps working, as
// the open file holds the adapter in the kernel.
struct SetI2cBus {
  bool present;
};
// The other consumer lets go of lines of the header's chip that it held.
struct ReleaseHeld {
  uint64_t lines;  // bit N: line N
};
// A trace line with the process's resident memory.
struct ReportMemory {};
struct EndRun {};

using Command = std::variant<PinDrive, SetWiring, SetDeviceAnswering, SetPower, FailTransfers,
                             FailRate, SetIntWiring, StartChatter, ReportMemory, DuringRead, EndRun,
                             SetI2cBus, ReleaseHeld>;

// The commands the board's wiring carries out (the player does the rest):
// each is handled by one or the other, or the code does not compile.
using WiringCommand =
    std::variant<SetWiring, SetDeviceAnswering, SetPower, FailTransfers, FailRate, SetIntWiring>;

template <typename T, typename Variant>
struct IsAlternative;
template <typename T, typename... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {
};
template <typename T>
concept ForTheWiring = IsAlternative<std::remove_cvref_t<T>, WiringCommand>::value;

// The commands the board carries out on its own devices: the bus's node,
// the chips' lines.
using BoardCommand = std::variant<SetI2cBus, ReleaseHeld>;
template <typename T>
concept ForTheBoard = IsAlternative<std::remove_cvref_t<T>, BoardCommand>::value;

struct TimedCommand {
  Nanos at;
  Command command;
  std::string text;  // as written, for the trace
};

constexpr int kMissAlways = -1;

// A register file on bus 1: its address, and the registers that do not
// start at 0.
struct RegisterFileSetUp {
  int address;
  std::vector<std::pair<uint8_t, uint8_t>> preset;  // register, value; later ones win
};

struct Scenario {
  bool virtual_time = false;
  // The GPIO chips; by default gpiochip0, the header's chip.
  ChipLayout chips{{default_header_chip()}, {{0, 0, false}}};
  bool i2c_bus = true;
  // Where the expander answers on bus 1: 0x20..0x27, as A2..A0 are strapped.
  int expander_address = 0x27;
  // The loopback cable's wires (`cable P0.0>P1.3 ...`): straight unless
  // given; a port-0 pin not named has no wire.
  CableWires cable = kStraightCable;
  // What answers there: a 9555, or a part of another family (`part`).
  Part part = Part::cat9555;
  // Addresses on bus 1 that a kernel driver has bound (`i2c-driver`): the
  // kernel refuses them to a user's open, so lgpio's open fails.
  std::vector<int> driver_addresses;
  // After the board's Nth byte-data write (`raise-at-write N SIGNAL`), the
  // signal raised in the board's process, as a Ctrl-C or a kill right
  // after that transfer would arrive; 0: none.
  int raise_at_write = 0;
  int raise_signal = 0;
  // From the Nth line read on (`gpio-read-fails N [COUNT]`), every
  // lgGpioRead fails as lgpio's does when the kernel refuses the read; 0:
  // none. With a COUNT only that many fail, then reads work again; 0: for good.
  int failing_read = 0;
  int failing_reads = 0;
  // Lines of the header's chip that another consumer holds already (the
  // 1-Wire overlay, a second program): a claim of one is refused as busy.
  std::vector<int> held_lines;
  std::string held_by = "?";  // their consumer, as the kernel shows it
  // Lines of the header's chip that the waveform file shows besides GPIO 4
  // (`waveform-lines`), bit N for line N.
  uint64_t waveform_lines = 0;
  std::vector<std::pair<int, int>> spi_devices{{0, 0}, {0, 1}};
  // Plain register-file devices on bus 1 (register-file), in file order.
  std::vector<RegisterFileSetUp> register_files;
  // Alert claims whose wake-up the alert thread misses: the next ones, or
  // every one (kMissAlways).
  int miss_wakeup = 0;
  uint32_t seed = 1;                   // of the bus's random failures
  std::vector<TimedCommand> timeline;  // by time; file order among equal times
};

// Parses scenario text; a fault throws std::invalid_argument with
// "name:line: what is wrong". Statements hold printable ASCII, blanks and
// tabs only; a line may end in CRLF.
Scenario parse_scenario(std::string_view text, const std::string& name);

// Parses one command of a timed statement, as it follows `at SECONDS`; a
// fault throws std::invalid_argument with what is wrong.
Command parse_command(std::string_view text);

}  // namespace sim
