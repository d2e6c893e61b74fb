#include "tests/check/trace_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace check_test {

namespace {

constexpr int64_t kAddress = 0x27;

struct Write {
  int reg;
  int value;
  bool done;
  bool operator==(const Write&) const = default;
};

void expect_closed(const support::Run& run) {
  std::set<int64_t> chips;
  std::set<int64_t> buses;
  std::set<std::pair<int64_t, int64_t>> claims;
  for (const support::TraceLine& line : run.trace) {
    const support::trace::Call* call = line.call();
    if (call == nullptr || !call->result) continue;
    const int64_t result = *call->result;
    if (call->name == "lgGpiochipOpen" && result >= 0) chips.insert(result);
    if (call->name == "lgI2cOpen" && result >= 0) buses.insert(result);
    if (call->name == "lgGpioClaimInput" && result == 0)
      claims.insert({call->arg(0), call->arg(2)});
    if (call->name == "lgGpioFree" && result == 0) {
      EXPECT_EQ(claims.erase({call->arg(0), call->arg(1)}), 1U)
          << "freed unclaimed: " << line.event;
    }
    if (call->name == "lgGpiochipClose" && result == 0) {
      EXPECT_TRUE(claims.empty()) << "chip closed before its line was freed: " << line.event;
      EXPECT_EQ(chips.erase(call->arg(0)), 1U) << "closed unopened: " << line.event;
    }
    if (call->name == "lgI2cClose" && result == 0) {
      EXPECT_EQ(buses.erase(call->arg(0)), 1U) << "closed unopened: " << line.event;
    }
  }
  EXPECT_TRUE(chips.empty()) << chips.size() << " chip handle(s) left open";
  EXPECT_TRUE(buses.empty()) << buses.size() << " I2C handle(s) left open";
  EXPECT_TRUE(claims.empty()) << claims.size() << " line(s) left claimed";
}

// INT released at the end, or as the check found it: a change from outside
// that the check cannot read away (nothing at 0x27) leaves it asserted.
void expect_int_released(const support::Run& run) {
  std::optional<int> level;
  std::optional<int> found;
  bool started = false;
  for (const support::TraceLine& line : run.trace) {
    if (line.call() != nullptr) started = true;
    if (const auto* int_level = line.as<support::trace::IntLevel>()) {
      level = int_level->level;
      if (!started) found = level;
    }
  }
  if (level == 0) {
    EXPECT_EQ(found, 0) << "INT left asserted at the end of the run";
  }
}

// Only a receive byte goes to an address other than 0x27, and at 0x27 a
// receive byte comes first; every register is read before its first write.
// Returns the writes at 0x27 and the values found.
std::vector<Write> expect_writes_safe(const support::Run& run, std::map<int, int>* found) {
  std::map<int64_t, int64_t> address_of;
  std::set<int64_t> answered;  // handles at 0x27 that answered a receive byte
  std::map<int, int> read;     // the last value read of each register
  std::vector<Write> writes;
  for (const support::TraceLine& line : run.trace) {
    const support::trace::Call* call = line.call();
    if (call == nullptr || !call->result) continue;
    if (call->name == "lgI2cOpen" && *call->result >= 0) address_of[*call->result] = call->arg(1);
    const bool transfer = call->name.rfind("lgI2c", 0) == 0 && call->name != "lgI2cOpen" &&
                          call->name != "lgI2cClose";
    if (!transfer) continue;
    const int64_t handle = call->arg(0);
    if (address_of[handle] != kAddress) {
      EXPECT_EQ(call->name, "lgI2cReadByte")
          << "a transfer that writes, away from 0x27: " << line.event;
      continue;
    }
    if (call->name == "lgI2cReadByte") {
      if (*call->result >= 0) answered.insert(handle);
      continue;
    }
    EXPECT_TRUE(answered.count(handle) == 1)
        << "written before 0x27 answered a read that writes nothing: " << line.event;
    const int reg = static_cast<int>(call->arg(1));
    if (call->name == "lgI2cReadByteData") {
      if (*call->result >= 0) read[reg] = static_cast<int>(*call->result);
      continue;
    }
    if (call->name != "lgI2cWriteByteData") continue;
    if (found->count(reg) == 0) {
      EXPECT_TRUE(read.count(reg) == 1) << "register written before it was read: " << line.event;
      (*found)[reg] = read.count(reg) == 1 ? read[reg] : -1;
    }
    writes.push_back({reg, static_cast<int>(call->arg(2)), *call->result == 0});
  }
  return writes;
}

// The restore: the configuration registers the check left other than all
// inputs set to 0xff first, then every register written, in order, to the
// value found.
void expect_restore_order(const std::vector<Write>& writes, const std::map<int, int>& found) {
  if (found.empty()) return;
  std::vector<Write> tail;
  tail.reserve(found.size());
  for (const auto& [reg, value] : found) tail.push_back({reg, value, true});
  ASSERT_GE(writes.size(), tail.size());
  const std::vector<Write> end(writes.end() - static_cast<long>(tail.size()), writes.end());
  if (std::find_if(end.begin(), end.end(), [](const Write& w) { return !w.done; }) != end.end()) {
    return;  // the restore failed: its line says so
  }
  EXPECT_EQ(end, tail) << "the restore's writes are not registers 2..7 as found, in order";
  std::vector<Write> before(writes.begin(), writes.end() - static_cast<long>(tail.size()));
  // Which configuration registers were left with an output: those come
  // back to 0xff first. Tried with as many of them as the run ends with.
  bool matched = false;
  for (size_t inputs_first = 0; inputs_first <= 2 && inputs_first <= before.size();
       ++inputs_first) {
    const std::vector<Write> prefix(before.begin(), before.end() - static_cast<long>(inputs_first));
    std::vector<Write> expected;
    for (const int config : {6, 7}) {
      if (found.count(config) == 0) continue;
      std::optional<Write> last;
      for (const Write& w : prefix) {
        if (w.reg == config) last = w;
      }
      if (!last || !last->done || last->value != 0xff) expected.push_back({config, 0xff, true});
    }
    if (expected.size() == inputs_first &&
        std::equal(expected.begin(), expected.end(),
                   before.end() - static_cast<long>(inputs_first))) {
      matched = true;
    }
  }
  EXPECT_TRUE(matched) << "the restore does not make every output an input first";
}

}  // namespace

void expect_clean_trace(const support::Run& run) {
  expect_closed(run);
  expect_int_released(run);
  std::map<int, int> found;
  const std::vector<Write> all = expect_writes_safe(run, &found);
  // A write tried again (the restore's, on an expander coming back) counts
  // once, where it went through.
  std::vector<Write> writes;
  for (size_t i = 0; i < all.size(); ++i) {
    const bool retried = !all[i].done && i + 1 < all.size() && all[i + 1].reg == all[i].reg &&
                         all[i + 1].value == all[i].value;
    if (!retried) writes.push_back(all[i]);
  }
  expect_restore_order(writes, found);
}

std::string writes_of(const support::Run& run) {
  std::string text;
  for (const support::TraceLine& line : run.trace) {
    const support::trace::Call* write = line.call("lgI2cWriteByteData");
    if (write == nullptr || write->args.size() != 3) continue;
    char one[16];
    snprintf(one, sizeof one, "%s%d=%02x", text.empty() ? "" : " ", static_cast<int>(write->arg(1)),
             static_cast<unsigned>(write->arg(2)));
    text += one;
  }
  return text;
}

}  // namespace check_test
