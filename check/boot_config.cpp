#include "check/boot_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check/host.h"

namespace {

constexpr const char* kConfigFiles[] = {"/boot/firmware/config.txt", "/boot/config.txt"};
constexpr int kLongestConfig = 64 * 1024;

enum Models { all_models, bcm2711_only, pi5_only };

// Overlays that take GPIO 4 unless a parameter moves them, as the
// overlays' README (raspberrypi/linux, arch/arm/boot/dts/overlays) gives
// their defaults. moved_by: a parameter "name=N" that puts the pin on N, or
// a bare parameter that moves the overlay off GPIO 4.
struct Gpio4_overlay {
  const char* name;
  Models models;
  const char* moved_by;
};
constexpr Gpio4_overlay kGpio4Overlays[] = {
    {"w1-gpio", all_models, "gpiopin="},      {"w1-gpio-pullup", all_models, "gpiopin="},
    {"w1-gpio-pi5", pi5_only, "gpiopin="},    {"w1-gpio-pullup-pi5", pi5_only, "gpiopin="},
    {"dht11", all_models, "gpiopin="},        {"i2c3", bcm2711_only, "pins_2_3"},
    {"uart3", bcm2711_only, nullptr},         {"ilitek-ts-i2c", all_models, "interrupt="},
    {"ilitek251x", all_models, "interrupt="}, {"ws2812-pio", pi5_only, "gpio="},
};

char config[kLongestConfig];

// The boot configuration's text, and which file it is; false when neither
// file reads.
bool Read_config(const char** file) {
  for (const char* candidate : kConfigFiles) {
    if (Host_read(candidate, config, sizeof config) >= 0) {
      *file = candidate;
      return true;
    }
  }
  return false;
}

// A dtoverlay= line split into its overlay's name and its parameters
// (after the first comma, or empty).
bool Overlay_of(const char* line, size_t length, char* name, size_t name_size, char* params,
                size_t params_size) {
  const size_t blanks = strspn(line, " \t");
  line += blanks;
  length -= blanks;
  constexpr char kKey[] = "dtoverlay=";
  if (length < sizeof kKey - 1 || strncmp(line, kKey, sizeof kKey - 1) != 0) return false;
  line += sizeof kKey - 1;
  length -= sizeof kKey - 1;
  const size_t name_length = strcspn(line, ", \t\r\n#");
  const size_t shown = name_length < length ? name_length : length;
  snprintf(name, name_size, "%.*s", static_cast<int>(shown), line);
  params[0] = '\0';
  if (shown < length && line[shown] == ',') {
    const char* rest = line + shown + 1;
    snprintf(params, params_size, "%.*s", static_cast<int>(strcspn(rest, " \t\r\n#")), rest);
  }
  return name[0] != '\0';
}

// Whether the parameter list holds the parameter (a word between commas;
// "gpiopin=" matches "gpiopin=17" and puts its number in value).
bool Has_param(const char* params, const char* param, long* value) {
  const size_t length = strlen(param);
  for (const char* at = params; *at != '\0';) {
    const size_t word = strcspn(at, ",");
    if (word >= length && strncmp(at, param, length) == 0 &&
        (param[length - 1] == '=' || word == length)) {
      if (value != nullptr) *value = strtol(at + length, nullptr, 0);
      return true;
    }
    at += word;
    if (*at == ',') ++at;
  }
  return false;
}

bool Takes_gpio4(const Gpio4_overlay& overlay, const char* params) {
  if (overlay.moved_by == nullptr) return true;
  long pin = 4;
  if (!Has_param(params, overlay.moved_by, &pin)) return true;
  const size_t length = strlen(overlay.moved_by);
  return overlay.moved_by[length - 1] == '=' && pin == 4;
}

template <typename Match>
Boot_line Find_line(const Match& match) {
  Boot_line found{};
  const char* file = nullptr;
  if (!Read_config(&file)) return found;
  int number = 0;
  for (const char* line = config; *line != '\0';) {
    ++number;
    const size_t length = strcspn(line, "\n");
    char name[64];
    char params[128];
    if (Overlay_of(line, length, name, sizeof name, params, sizeof params) && match(name, params)) {
      found.number = number;
      // The line as written, without its blanks around and its comment.
      const char* start = line + strspn(line, " \t");
      size_t shown = strcspn(start, "#\r\n");
      while (shown > 0 && (start[shown - 1] == ' ' || start[shown - 1] == '\t')) --shown;
      snprintf(found.text, sizeof found.text, "%.*s", static_cast<int>(shown), start);
      snprintf(found.file, sizeof found.file, "%s", file);
      return found;
    }
    line += length;
    if (*line == '\n') ++line;
  }
  return found;
}

}  // namespace

Boot_line Boot_overlay_for(const char* address) {
  return Find_line(
      [&](const char*, const char* params) { return strstr(params, address) != nullptr; });
}

Boot_line Boot_overlay_on_gpio4(bool pi4, bool pi5) {
  return Find_line([&](const char* overlay, const char* params) {
    for (const Gpio4_overlay& known : kGpio4Overlays) {
      if (strcmp(overlay, known.name) != 0) continue;
      if (known.models == bcm2711_only && !pi4) continue;
      if (known.models == pi5_only && !pi5) continue;
      if (Takes_gpio4(known, params)) return true;
    }
    return false;
  });
}
