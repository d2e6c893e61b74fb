// The GPIO chips a kernel shows: each chip device with its label, its
// line count and its lines' names, and the /dev/gpiochipN nodes that open
// them (a node may be a link to another chip's device). Ready layouts
// give the chips of a Pi 4 and of a Pi 5 under the kernels that numbered
// them differently.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// What the kernel's chip information tells of one chip device.
struct ChipDevice {
  static constexpr int kMostLines = 64;
  static constexpr size_t kLongestText = 31;  // the kernel's 32 bytes with the NUL

  std::string label;
  int lines = 0;
  std::vector<std::string> line_names;  // by offset; missing or empty: no name
};

// /dev/gpiochipN: the chip number and the device it opens.
struct ChipNode {
  int number;
  int device;         // index into ChipLayout::devices
  bool link = false;  // a link to the device's own node (as /dev/gpiochip4 on a Pi 5)
};

struct ChipLayout {
  std::vector<ChipDevice> devices;
  std::vector<ChipNode> nodes;  // as given; each number once

  // The chip numbers, in the order given.
  std::vector<int> numbers() const;
  // The device behind /dev/gpiochipN, if there is one.
  std::optional<int> device_of(int number) const;
  // The device that carries the 40-pin header (a label of the header's
  // chip), if any: the one the expander's INT is wired to.
  std::optional<int> header() const;
  // The kernel's name of a device: gpiochipN of its node that is not a
  // link.
  std::string device_name(int device) const;
};

// Whether a label is one the header's chip has on some Pi: pinctrl-rp1 (Pi
// 5), pinctrl-bcm2711 (Pi 4, 400) or pinctrl-bcm2835 (Pi 0 to 3).
bool header_label(std::string_view label);

// The board's default: every listed chip number reaches one header chip,
// pinctrl-rp1 with 54 lines (as a gpiochip4 link does on a Pi 5).
ChipDevice default_header_chip();

// A ready layout by name (pi4, pi5-old, pi5-link, pi5-no-link,
// pi5-two-digit), or nullopt.
std::optional<ChipLayout> ready_layout(std::string_view name);

// The names of the ready layouts, for messages.
const char* ready_layout_names();

}  // namespace sim
