// lgpio's groups: lines of one chip claimed, read, written and freed
// together, named by their first line (the leader). Each line of a group
// is claimed, read and written on the board as a line of its own, in the
// group's order and at one instant of virtual time, so the trace's call
// line is the group's and its level lines show every line that moved. A
// line claimed alone is a group of one to lgpio, and so here.
#include <lgpio.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/api_groups.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::check_line;
using sim::api::pointer;
using sim::api::traced;

// lgpio's largest group: the bits of a 64-bit word.
constexpr int kLargestGroup = 64;

// The groups of the board they were claimed on, by chip handle and
// leader. A fresh board starts with none.
class Groups {
 public:
  using Key = std::pair<int, int>;

  std::vector<int>* find(const sim::Board& board, int handle, int leader) {
    forget_old(board);
    auto it = groups_.find({handle, leader});
    return it == groups_.end() ? nullptr : &it->second;
  }
  // The leader of the group that holds gpio as a member behind it, or -1.
  int leader_of(const sim::Board& board, int handle, int gpio) {
    forget_old(board);
    for (const auto& [key, lines] : groups_) {
      if (key.first == handle && std::find(lines.begin() + 1, lines.end(), gpio) != lines.end()) {
        return key.second;
      }
    }
    return -1;
  }
  void add(const sim::Board& board, int handle, std::vector<int> lines) {
    forget_old(board);
    // A line claimed again leaves the group it was in.
    for (int gpio : lines) {
      for (auto it = groups_.begin(); it != groups_.end();) {
        const bool holds =
            it->first.first == handle &&
            std::find(it->second.begin(), it->second.end(), gpio) != it->second.end();
        it = holds ? groups_.erase(it) : std::next(it);
      }
    }
    const int leader = lines.front();
    groups_[{handle, leader}] = std::move(lines);
  }
  void remove(int handle, int leader) { groups_.erase({handle, leader}); }

  std::mutex mutex;

 private:
  void forget_old(const sim::Board& board) {
    if (&board != board_) groups_.clear();
    board_ = &board;
  }
  const sim::Board* board_ = nullptr;
  std::map<Key, std::vector<int>> groups_;
};

Groups& groups() {
  static Groups the_groups;
  return the_groups;
}

template <typename Claim>
int claim_group(sim::Board& board, int handle, int count, const int* gpios, Claim&& claim) {
  if (count < 1 || count > kLargestGroup) return LG_BAD_GROUP_SIZE;
  if (gpios == nullptr) return LG_BAD_POINTER;
  const int checked = check_line(board, handle, gpios[0]);
  if (checked != LG_OKAY) return checked;
  for (int i = 0; i < count; ++i) {
    const int result = claim(i);
    if (result < 0) {
      // The kernel grants a line request whole or not at all.
      for (int j = 0; j < i; ++j) board.gpio_free(handle, gpios[j]);
      return result;
    }
  }
  std::lock_guard<std::mutex> lock(groups().mutex);
  if (count > 1) groups().add(board, handle, std::vector<int>(gpios, gpios + count));
  return LG_OKAY;
}

// Whether this handle holds the line: lgpio's own claim, the line
// information's flags above the kernel's.
bool claimed(sim::Board& board, int handle, int gpio) {
  lgLineInfo_t info{};
  return board.line_info(handle, gpio, &info) == LG_OKAY && (info.lFlags >> 8 & 0xffU) != 0;
}

// The lines of the group led by gpio, or lgpio's code for why there is none.
int group_lines(sim::Board& board, int handle, int gpio, std::vector<int>& lines) {
  const int checked = check_line(board, handle, gpio);
  if (checked != LG_OKAY) return checked;
  const bool held = claimed(board, handle, gpio);
  std::lock_guard<std::mutex> lock(groups().mutex);
  if (const std::vector<int>* group = groups().find(board, handle, gpio)) {
    if (held) {
      lines = *group;
      return LG_OKAY;
    }
    groups().remove(handle, gpio);  // freed line by line, or its chip closed
  } else if (groups().leader_of(board, handle, gpio) >= 0) {
    return LG_NOT_GROUP_LEADER;
  }
  if (!held) return LG_GPIO_NOT_ALLOCATED;
  lines = {gpio};
  return LG_OKAY;
}

}  // namespace

std::vector<int> sim::api::group_of(Board& board, int handle, int gpio) {
  int leader = gpio;
  {
    std::lock_guard<std::mutex> lock(groups().mutex);
    const int ahead = groups().leader_of(board, handle, gpio);
    if (ahead >= 0) leader = ahead;
  }
  std::vector<int> lines;
  if (group_lines(board, handle, leader, lines) != LG_OKAY || lines.empty()) return {gpio};
  return lines;
}

extern "C" {

int lgGroupClaimInput(int handle, int lFlags, int count, const int* gpios) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result = claim_group(*board, handle, count, gpios, [&](int i) {
    return board->claim_input(handle, lFlags, gpios[i]);
  });
  traced(*board, "lgGroupClaimInput(%d, %d, %d, %s) = %d", handle, lFlags, count, pointer(gpios),
         result);
  return result;
}

int lgGroupClaimOutput(int handle, int lFlags, int count, const int* gpios, const int* levels) {
  const std::shared_ptr<sim::Board> board = sim::board();
  const int result =
      levels == nullptr ? LG_BAD_POINTER : claim_group(*board, handle, count, gpios, [&](int i) {
        return board->claim_output(handle, lFlags, gpios[i], levels[i]);
      });
  traced(*board, "lgGroupClaimOutput(%d, %d, %d, %s, %s) = %d", handle, lFlags, count,
         pointer(gpios), pointer(levels), result);
  return result;
}

int lgGroupFree(int handle, int gpio) {
  const std::shared_ptr<sim::Board> board = sim::board();
  std::vector<int> lines;
  int result = group_lines(*board, handle, gpio, lines);
  if (result == LG_OKAY) {
    for (int line : lines) {
      const int freed = board->gpio_free(handle, line);
      if (result == LG_OKAY) result = freed;
    }
    std::lock_guard<std::mutex> lock(groups().mutex);
    groups().remove(handle, gpio);
  }
  traced(*board, "lgGroupFree(%d, %d) = %d", handle, gpio, result);
  return result;
}

int lgGroupRead(int handle, int gpio, uint64_t* groupBits) {
  const std::shared_ptr<sim::Board> board = sim::board();
  std::vector<int> lines;
  int result = group_lines(*board, handle, gpio, lines);
  uint64_t bits = 0;
  if (result == LG_OKAY && groupBits == nullptr) result = LG_BAD_POINTER;
  if (result == LG_OKAY) {
    for (size_t i = 0; i < lines.size() && result == LG_OKAY; ++i) {
      const int level = board->gpio_read(handle, lines[i]);
      if (level < 0) {
        result = level;
      } else if (level != 0) {
        bits |= uint64_t{1} << i;
      }
    }
    if (result == LG_OKAY) {
      *groupBits = bits;
      result = static_cast<int>(lines.size());
    }
  }
  traced(*board, "lgGroupRead(%d, %d, %s) = %d bits 0x%llx", handle, gpio, pointer(groupBits),
         result, static_cast<unsigned long long>(bits));
  return result;
}

int lgGroupWrite(int handle, int gpio, uint64_t groupBits, uint64_t groupMask) {
  const std::shared_ptr<sim::Board> board = sim::board();
  std::vector<int> lines;
  int result = group_lines(*board, handle, gpio, lines);
  if (result == LG_OKAY) {
    for (size_t i = 0; i < lines.size() && result == LG_OKAY; ++i) {
      if ((groupMask >> i & 1U) == 0) continue;
      const int written =
          board->gpio_write(handle, lines[i], static_cast<int>(groupBits >> i & 1U));
      if (written < 0) result = written;
    }
    if (result == LG_OKAY) result = static_cast<int>(lines.size());
  }
  traced(*board, "lgGroupWrite(%d, %d, 0x%llx, 0x%llx) = %d", handle, gpio,
         static_cast<unsigned long long>(groupBits), static_cast<unsigned long long>(groupMask),
         result);
  return result;
}

}  // extern "C"
