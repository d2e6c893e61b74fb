#include "scenario_player.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "memory.h"
#include "overloaded.h"
#include "trace_events.h"

namespace sim {

namespace {

// Of a run of toggles between two other events, only the last ones can
// leave a trace on the board: two toggles give the same edges as the two
// before, so 64 refill each line's 16-event buffer twice over.
constexpr uint64_t kKeptToggles = 64;

// In real time the stimulus thread plays what is due in batches of at most
// this many steps (a statement, or a chatter's toggle), and between two
// batches, and while a chatter runs, lets go of the board's lock for at
// least kBatchPause: the program's calls get their turn however far
// behind the stimulus is, and a chatter's toggles are at most
// kKeptToggles a pause, at any frequency.
constexpr size_t kLargestBatch = 1024;
constexpr Nanos kBatchPause = 500 * kMicrosecond;

// Pin changes that wait for a register read: a read of each of the eight
// registers, twice over.
constexpr size_t kMostWaitingReads = 16;

}  // namespace

ScenarioPlayer::ScenarioPlayer(const std::vector<TimedCommand>& timeline, Clock& clock,
                               Scheduler& scheduler, Trace& trace, Stage& stage, std::mutex& lock)
    : timeline_(timeline),
      clock_(clock),
      scheduler_(scheduler),
      trace_(trace),
      stage_(stage),
      lock_(lock) {}

ScenarioPlayer::~ScenarioPlayer() { stop(); }

void ScenarioPlayer::start() {
  play_until(0);
  if (next_command_ < timeline_.size()) start_stimulus_thread();
}

void ScenarioPlayer::stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ScenarioPlayer::start_stimulus_thread() {
  if (clock_.is_virtual() || thread_.joinable() || stopping_) return;
  thread_ = std::thread([this] { play_in_real_time(); });
}

void ScenarioPlayer::play_in_real_time() {
  std::unique_lock<std::mutex> lock(lock_);
  while (!stopping_) {
    const Nanos due = next_stimulus();
    if (due == kNever) {
      // Until a chatter from the control FIFO, or the end.
      wake_.wait(lock);
      continue;
    }
    const Nanos wait = due - clock_.now();
    if (wait > 0) {
      wake_.wait_for(
          lock, std::chrono::nanoseconds(chatter_count_ > 0 ? std::max(wait, kBatchPause) : wait));
      continue;
    }
    const bool behind = !scheduler_.play(*this, clock_.now(), kLargestBatch);
    if (behind || chatter_count_ > 0) wake_.wait_for(lock, std::chrono::nanoseconds(kBatchPause));
  }
}

void ScenarioPlayer::play_until(Nanos t) {
  scheduler_.play(*this, t, std::numeric_limits<size_t>::max());
}

Nanos ScenarioPlayer::next_step(Nanos t) {
  const Nanos scheduled = next_command_ < timeline_.size() ? timeline_[next_command_].at : kNever;
  int first = -1;
  Nanos chatter_at = kNever;
  for (int i = 0; i < chatter_count_; ++i) {
    const Nanos at = chatters_[i].next_event();
    if (at < chatter_at) {
      chatter_at = at;
      first = i;
    }
  }
  if (std::min(scheduled, chatter_at) > t) return kNever;
  if (scheduled <= chatter_at) {
    readied_chatter_ = -1;
    return scheduled;
  }
  // Toggles are skipped up to the timeline's next statement (or just
  // beyond the time being played up to); with two chatters the
  // interleaving of the skipped ones is lost, but not the levels, and each
  // chatter's last toggles are made in order. A long run of toggles is cut
  // to its last few, in the trace and the waveform file alike.
  Chatter& chatter = chatters_[first];
  if (chatter.toggles() > 0) chatter.skip_all_but(kKeptToggles, std::min(scheduled, t + 1));
  readied_chatter_ = first;
  return chatter.next_event();
}

void ScenarioPlayer::take_step() {
  if (readied_chatter_ < 0) {
    apply(timeline_[next_command_++]);
  } else {
    step_chatter(readied_chatter_);
  }
}

Nanos ScenarioPlayer::next_stimulus() const {
  Nanos due = next_command_ < timeline_.size() ? timeline_[next_command_].at : kNever;
  for (int i = 0; i < chatter_count_; ++i) due = std::min(due, chatters_[i].next_event());
  return due;
}

std::string ScenarioPlayer::apply_control(const Command& command, const std::string& text) {
  std::string why = refusal(command);
  if (!why.empty()) return why;
  end_chatter_on_pin(command);
  trace_events::control(trace_, clock_.now(), text);
  apply(command);
  return why;
}

std::string ScenarioPlayer::refusal(const Command& command) const {
  if (std::holds_alternative<DuringRead>(command) && during_reads_.size() >= kMostWaitingReads) {
    return std::to_string(kMostWaitingReads) + " during-read changes wait for a read already";
  }
  return "";
}

std::optional<PinDrive> ScenarioPlayer::take_during_read(int reg) {
  auto during = std::find_if(during_reads_.begin(), during_reads_.end(),
                             [reg](const DuringRead& d) { return d.reg == reg; });
  if (during == during_reads_.end()) return std::nullopt;
  const PinDrive drive = during->drive;
  during_reads_.erase(during);
  return drive;
}

void ScenarioPlayer::drive(const PinDrive& d) {
  PortDrive& external = external_[d.port];
  if (d.levels) {
    external.mask |= d.mask;
    external.levels = static_cast<uint8_t>((external.levels & ~d.mask) | (*d.levels & d.mask));
  } else {
    external.mask &= static_cast<uint8_t>(~d.mask);
  }
}

void ScenarioPlayer::end_chatter_on_pin(const Command& command) {
  const auto* start = std::get_if<StartChatter>(&command);
  if (start == nullptr) return;
  for (int i = 0; i < chatter_count_; ++i) {
    if (chatters_[i].port() == start->port && chatters_[i].pin() == start->pin) {
      end_chatter(i);
      return;
    }
  }
}

void ScenarioPlayer::start_chatter(const StartChatter& start) {
  chatters_[chatter_count_++] =
      Chatter(start.port, start.pin, start.hz, clock_.now(), start.length);
  ++chattering_[start.port];
  start_stimulus_thread();
  wake_.notify_all();
}

// The chatter's next event, its toggles to skip skipped.
void ScenarioPlayer::step_chatter(int index) {
  Chatter& chatter = chatters_[index];
  if (chatter.ends_next()) {
    end_chatter(index);
    return;
  }
  // Each toggle inverts the pin's level as it is, so that the wave goes on
  // whatever else drove the pin meanwhile.
  PortDrive& external = external_[chatter.port()];
  const uint8_t mask = chatter.mask();
  external.mask |= mask;
  external.levels =
      static_cast<uint8_t>((external.levels & ~mask) | (~stage_.pins(chatter.port()) & mask));
  chatter.toggled();
  stage_.settle();
}

void ScenarioPlayer::end_chatter(int index) {
  const Chatter chatter = chatters_[index];
  chatters_[index] = chatters_[--chatter_count_];
  --chattering_[chatter.port()];
  external_[chatter.port()].mask &= static_cast<uint8_t>(~chatter.mask());
  trace_events::chatter_end(trace_, clock_.now(), chatter.port(), chatter.pin(), chatter.toggles());
  stage_.settle();  // the levels after it, now traced again
}

void ScenarioPlayer::apply(const TimedCommand& timed) {
  const std::string why = refusal(timed.command);
  if (!why.empty()) {
    std::fprintf(stderr, "lgpio-sim: scenario: at %.6f %s refused: %s\n",
                 static_cast<double>(timed.at) / static_cast<double>(kSecond),
                 shown(timed.text).c_str(), why.c_str());
    return;
  }
  end_chatter_on_pin(timed.command);
  trace_events::scenario(trace_, clock_.now(), timed.text);
  apply(timed.command);
}

void ScenarioPlayer::apply(const Command& command) {
  std::visit(
      Overloaded{
          [this](const PinDrive& d) { drive(d); },
          [this](const StartChatter& c) { start_chatter(c); },
          [this](const ReportMemory&) { trace_events::rss(trace_, clock_.now(), resident_kib()); },
          [this](const DuringRead& d) { during_reads_.push_back(d); },
          [this](const EndRun&) { end_run(); },
          [this](const ForTheWiring auto& c) { stage_.perform(WiringCommand(c)); },
      },
      command);
  stage_.settle();
}

void ScenarioPlayer::end_run() {
  const bool whole = stage_.finish_run();
  std::fflush(stdout);
  std::fflush(stderr);
  // Straight out: the program's threads are still running, and nothing of
  // the process should be torn down under them.
  _exit(whole ? 0 : kLostOutputStatus);
}

}  // namespace sim
