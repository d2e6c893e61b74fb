// A small reader of Value Change Dumps, enough for the board's own: the
// timescale, each variable's width, and each variable's changes by name; a
// bit of a vector, `p0 [3]`, is named `p0[3]`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct VcdChange {
  int64_t time;
  std::string value;  // bits, most significant first, full width

  bool operator==(const VcdChange& other) const {
    return time == other.time && value == other.value;
  }
};

struct VcdFile {
  std::string timescale;  // e.g. "1us", without spaces
  std::map<std::string, int> widths;
  std::map<std::string, std::vector<VcdChange>> changes;
  bool times_increase = true;
  std::vector<std::string> faults;  // what could not be read

  // The value at t: that of the last change at or before t, "" if none.
  std::string at(const std::string& name, int64_t t) const {
    std::string value;
    const auto found = changes.find(name);
    if (found == changes.end()) return value;
    for (const VcdChange& change : found->second) {
      if (change.time > t) break;
      value = change.value;
    }
    return value;
  }

  // The changes of the vector whose bits are name[0] .. name[width - 1],
  // its value most significant bit first.
  std::vector<VcdChange> bus(const std::string& name, int width = 8) const {
    std::set<int64_t> times;
    for (int bit = 0; bit < width; ++bit) {
      const auto found = changes.find(name + "[" + std::to_string(bit) + "]");
      if (found == changes.end()) return {};
      for (const VcdChange& change : found->second) times.insert(change.time);
    }
    std::vector<VcdChange> out;
    for (const int64_t t : times) {
      std::string value;
      for (int bit = width - 1; bit >= 0; --bit) {
        value += at(name + "[" + std::to_string(bit) + "]", t);
      }
      if (out.empty() || out.back().value != value) out.push_back({t, value});
    }
    return out;
  }
};

inline VcdFile read_vcd(const std::string& text) {
  VcdFile file;
  std::istringstream in(text);
  std::map<std::string, std::vector<std::string>> names;  // by identifier
  std::string word;
  int64_t now = -1;
  bool body = false;
  // Values at one time stamp: the last one counts, as in a viewer.
  const auto change = [&](const std::string& id, std::string value) {
    const auto found = names.find(id);
    if (found == names.end() || now < 0) {
      file.faults.push_back("change of unknown '" + id + "'");
      return;
    }
    for (const std::string& name : found->second) {
      const size_t width = static_cast<size_t>(file.widths[name]);
      if (value.size() < width) {
        // Shorter vectors are extended to the left: with x for x, else 0.
        value.insert(0, width - value.size(), value[0] == 'x' ? 'x' : '0');
      }
      auto& list = file.changes[name];
      if (!list.empty() && list.back().time == now) {
        list.back().value = value;
      } else {
        list.push_back({now, value});
      }
    }
  };
  while (in >> word) {
    if (!body) {
      if (word == "$timescale") {
        std::string part;
        while (in >> part && part != "$end") file.timescale += part;
      } else if (word == "$var") {
        std::string type, id, name, rest;
        int width = 0;
        in >> type >> width >> id >> name;
        while (in >> rest && rest != "$end") {
          if (rest[0] == '[') name += rest;
        }
        file.widths[name] = width;
        names[id].push_back(name);
      } else if (word == "$enddefinitions") {
        body = true;
      }
      continue;
    }
    if (word[0] == '#') {
      const int64_t t = std::stoll(word.substr(1));
      if (t <= now) file.times_increase = false;
      now = t;
    } else if (word[0] == 'b' || word[0] == 'B') {
      std::string id;
      in >> id;
      change(id, word.substr(1));
    } else if (word[0] == '0' || word[0] == '1' || word[0] == 'x' || word[0] == 'z') {
      change(word.substr(1), word.substr(0, 1));
    } else if (word != "$dumpvars" && word != "$end") {
      file.faults.push_back("unexpected '" + word + "'");
    }
  }
  if (!body) file.faults.push_back("no $enddefinitions");
  return file;
}
