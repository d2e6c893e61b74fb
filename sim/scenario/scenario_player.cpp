#include "sim/scenario/scenario_player.h"

#include <algorithm>
#include <cstdio>

#include "sim/files/message_text.h"
#include "sim/records/memory.h"
#include "sim/records/trace_events.h"
#include "sim/scenario/overloaded.h"

namespace sim {

namespace {

// Of a run of toggles between two other events, only the last ones can
// leave a trace on the board: two toggles give the same edges as the two
// before, so 64 refill each line's 16-event buffer twice over.
constexpr uint64_t kKeptToggles = 64;

// Pin changes that wait for a register read: a read of each of the eight
// registers, twice over.
constexpr size_t kMostWaitingReads = 16;

// A step whose drives from outside changed: the pins settle.
StepEffect settling() {
  StepEffect effect;
  effect.settle = true;
  return effect;
}

}  // namespace

ScenarioPlayer::ScenarioPlayer(const std::vector<TimedCommand>& timeline, const Clock& clock,
                               Trace& trace)
    : timeline_(timeline), clock_(clock), trace_(trace) {}

Nanos ScenarioPlayer::ready_step(Nanos t) {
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

StepEffect ScenarioPlayer::take_step() {
  if (readied_chatter_ >= 0) return step_chatter(readied_chatter_);
  // The chatter a statement replaces ends, and its levels are traced again,
  // before the statement's own line.
  if (end_chatter_on_pin(timeline_[next_command_].command)) return settling();
  return apply(timeline_[next_command_++]);
}

Nanos ScenarioPlayer::next_due() const {
  Nanos due = next_command_ < timeline_.size() ? timeline_[next_command_].at : kNever;
  for (int i = 0; i < chatter_count_; ++i) due = std::min(due, chatters_[i].next_event());
  return due;
}

StepEffect ScenarioPlayer::apply_control(const Command& command, const std::string& text) {
  trace_events::control(trace_, clock_.now(), text);
  return apply(command);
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

bool ScenarioPlayer::end_chatter_on_pin(const Command& command) {
  const auto* start = std::get_if<StartChatter>(&command);
  if (start == nullptr) return false;
  for (int i = 0; i < chatter_count_; ++i) {
    if (chatters_[i].port() == start->port && chatters_[i].pin() == start->pin) {
      end_chatter(i);
      return true;
    }
  }
  return false;
}

void ScenarioPlayer::start_chatter(const StartChatter& start) {
  chatters_[chatter_count_++] =
      Chatter(start.port, start.pin, start.hz, clock_.now(), start.length);
  ++chattering_[start.port];
}

// The chatter's next event, its toggles to skip skipped.
StepEffect ScenarioPlayer::step_chatter(int index) {
  Chatter& chatter = chatters_[index];
  if (chatter.ends_next()) {
    end_chatter(index);
    return settling();  // the levels after it, now traced again
  }
  // Each toggle inverts the pin's level as it is, so that the wave goes on
  // whatever else drove the pin meanwhile: the board knows the level.
  StepEffect effect = settling();
  effect.toggle = StepEffect::Toggle{chatter.port(), chatter.mask()};
  chatter.toggled();
  return effect;
}

void ScenarioPlayer::end_chatter(int index) {
  const Chatter chatter = chatters_[index];
  chatters_[index] = chatters_[--chatter_count_];
  --chattering_[chatter.port()];
  external_[chatter.port()].mask &= static_cast<uint8_t>(~chatter.mask());
  trace_events::chatter_end(trace_, clock_.now(), chatter.port(), chatter.pin(), chatter.toggles());
}

StepEffect ScenarioPlayer::apply(const TimedCommand& timed) {
  const std::string why = refusal(timed.command);
  if (!why.empty()) {
    std::fprintf(stderr, "lgpio-sim: scenario: at %.6f %s refused: %s\n",
                 static_cast<double>(timed.at) / static_cast<double>(kSecond),
                 shown(timed.text).c_str(), why.c_str());
    return {};
  }
  trace_events::scenario(trace_, clock_.now(), timed.text);
  return apply(timed.command);
}

StepEffect ScenarioPlayer::apply(const Command& command) {
  return std::visit(Overloaded{
                        [this](const PinDrive& d) {
                          drive(d);
                          return settling();
                        },
                        [this](const StartChatter& c) {
                          start_chatter(c);
                          return settling();
                        },
                        [this](const ReportMemory&) {
                          trace_events::rss(trace_, clock_.now(), resident_kib());
                          return settling();
                        },
                        [this](const DuringRead& d) {
                          during_reads_.push_back(d);
                          return settling();
                        },
                        [](const EndRun&) {
                          StepEffect effect;
                          effect.end_run = true;
                          return effect;
                        },
                        [](const ForTheWiring auto& c) {
                          StepEffect effect = settling();
                          effect.wiring = WiringCommand(c);
                          return effect;
                        },
                    },
                    command);
}

}  // namespace sim
