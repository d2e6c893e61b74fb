#include "sim/hardware/chip_layout.h"

#include <algorithm>

namespace sim {

namespace {

// The header's lines as a Pi 5's device tree names them (and a Pi 4's
// newer ones); the lines past the header's 28 are left unnamed here.
std::vector<std::string> header_names() {
  std::vector<std::string> names{"ID_SDA", "ID_SCL"};
  for (int line = 2; line < 28; ++line) names.push_back("GPIO" + std::to_string(line));
  return names;
}

// An older Pi 4 device tree names lines by their function.
std::vector<std::string> pi4_function_names() {
  std::vector<std::string> names{
      "ID_SDA",    "ID_SCL",   "SDA1",     "SCL1",     "GPIO_GCLK", "GPIO5",  "GPIO6", "SPI_CE1_N",
      "SPI_CE0_N", "SPI_MISO", "SPI_MOSI", "SPI_SCLK", "GPIO12",    "GPIO13", "TXD1",  "RXD1"};
  for (int line = 16; line < 28; ++line) names.push_back("GPIO" + std::to_string(line));
  return names;
}

ChipDevice rp1() { return ChipDevice{"pinctrl-rp1", 54, header_names()}; }

// The Pi 5's own (BCM2712) chips, in the order the kernel registers them.
std::vector<ChipDevice> brcmstb() {
  return {
      ChipDevice{"gpio-brcmstb@107d508500", 32, {}}, ChipDevice{"gpio-brcmstb@107d508520", 4, {}},
      ChipDevice{"gpio-brcmstb@107d517c00", 17, {}}, ChipDevice{"gpio-brcmstb@107d517c20", 6, {}}};
}

// A Pi 5: rp1 at header_number, the SoC's four chips from soc_first on.
ChipLayout pi5(int header_number, int soc_first, bool link) {
  ChipLayout layout;
  layout.devices.push_back(rp1());
  for (ChipDevice& chip : brcmstb()) layout.devices.push_back(std::move(chip));
  std::vector<ChipNode> nodes{{header_number, 0, false}};
  for (int i = 0; i < 4; ++i) nodes.push_back({soc_first + i, i + 1, false});
  if (link) nodes.push_back({4, 0, true});
  std::sort(nodes.begin(), nodes.end(),
            [](const ChipNode& a, const ChipNode& b) { return a.number < b.number; });
  layout.nodes = nodes;
  return layout;
}

}  // namespace

std::vector<int> ChipLayout::numbers() const {
  std::vector<int> numbers;
  for (const ChipNode& node : nodes) numbers.push_back(node.number);
  return numbers;
}

std::optional<int> ChipLayout::device_of(int number) const {
  for (const ChipNode& node : nodes) {
    if (node.number == number) return node.device;
  }
  return std::nullopt;
}

std::optional<int> ChipLayout::header() const {
  for (size_t i = 0; i < devices.size(); ++i) {
    if (header_label(devices[i].label)) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string ChipLayout::device_name(int device) const {
  for (const ChipNode& node : nodes) {
    if (node.device == device && !node.link) return "gpiochip" + std::to_string(node.number);
  }
  return "";
}

bool header_label(std::string_view label) {
  return label == "pinctrl-rp1" || label == "pinctrl-bcm2711" || label == "pinctrl-bcm2835";
}

ChipDevice default_header_chip() { return rp1(); }

std::optional<ChipLayout> ready_layout(std::string_view name) {
  if (name == "pi4") {
    ChipLayout layout;
    layout.devices = {ChipDevice{"pinctrl-bcm2711", 58, pi4_function_names()},
                      ChipDevice{"raspberrypi-exp-gpio", 8, {}}};
    layout.nodes = {{0, 0, false}, {1, 1, false}};
    return layout;
  }
  // Kernels before 6.6.45: the SoC's chips first, the header's gpiochip4.
  if (name == "pi5-old") {
    ChipLayout layout;
    layout.devices = brcmstb();
    layout.devices.push_back(rp1());
    for (int i = 0; i < 5; ++i) layout.nodes.push_back({i, i, false});
    return layout;
  }
  // From 6.6.45: the header's gpiochip0, the SoC's from 10; with or
  // without Raspberry Pi OS's gpiochip4 link.
  if (name == "pi5-link") return pi5(0, 10, true);
  if (name == "pi5-no-link") return pi5(0, 10, false);
  // Two-digit chips only (some 6.12 systems): gpiochip11 to 15, the
  // header's last.
  if (name == "pi5-two-digit") {
    ChipLayout layout;
    layout.devices = brcmstb();
    layout.devices.push_back(rp1());
    for (int i = 0; i < 5; ++i) layout.nodes.push_back({11 + i, i, false});
    return layout;
  }
  return std::nullopt;
}

const char* ready_layout_names() { return "pi4, pi5-old, pi5-link, pi5-no-link, pi5-two-digit"; }

}  // namespace sim
