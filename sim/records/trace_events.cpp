/*
 * Gives each kind of event its format string and hands it to Trace::line, which adds the time and
 * does the locking. The two kinds that list alert records build that list first, in a fixed buffer
 * on the stack.
 */
#include "sim/records/trace_events.h"

#include <cstdio>

namespace sim::trace_events {

// The text goes through %s, so a percent sign in it is not read as a format.
void call(Trace& trace, Nanos t, const char* text) { trace.line(t, "%s", text); }

void port_levels(Trace& trace, Nanos t, int port, uint8_t levels) {
  trace.line(t, "P%d %02x", port, levels);
}

void int_level(Trace& trace, Nanos t, int level) { trace.line(t, "INT %d", level); }

void gpio4_level(Trace& trace, Nanos t, int level) { trace.line(t, "GPIO4 %d", level); }

namespace {

// ` 4:0@1.000000 4:1@1.020000`, then ` ...` when count is more.
struct RecordsText {
  // Each snprintf appends at text + used. With count 10 and shown_count 8 it writes eight records
  // and then ` ...`.
  RecordsText(int count, const AlertRecord* shown, int shown_count) {
    int used = 0;
    for (int i = 0; i < shown_count && i < kAlertRecordsShown; ++i) {
      const TimeText at(shown[i].at);
      used += std::snprintf(text + used, sizeof text - used, " %d:%d@%s", shown[i].gpio,
                            shown[i].level, at.text);
    }
    if (count > shown_count) std::snprintf(text + used, sizeof text - used, " ...");
  }
  // Starts empty, so a call without records adds nothing to its line.
  char text[kAlertRecordsShown * 32 + 8] = "";
};

}  // namespace

void alerts(Trace& trace, Nanos t, int count, uint64_t empty_before, const AlertRecord* shown,
            int shown_count) {
  // line() tests this too, but only after its arguments exist; testing here saves building the
  // records' text for a trace that is off.
  if (!trace.on()) return;
  const RecordsText records(count, shown, shown_count);
  trace.line(t, "alerts %d (after %llu empty)%s", count,
             static_cast<unsigned long long>(empty_before), records.text);
}

void line_alerts(Trace& trace, Nanos t, int gpio, int count, const AlertRecord* shown,
                 int shown_count) {
  if (!trace.on()) return;
  const RecordsText records(count, shown, shown_count);
  trace.line(t, "line alerts %d %d%s", gpio, count, records.text);
}

void scenario(Trace& trace, Nanos t, const std::string& command) {
  trace.line(t, "scenario %s", command.c_str());
}

void control(Trace& trace, Nanos t, const std::string& command) {
  trace.line(t, "control %s", command.c_str());
}

void chatter_end(Trace& trace, Nanos t, int port, int pin, uint64_t toggles) {
  trace.line(t, "chatter end p%d.%d toggles %llu", port, pin,
             static_cast<unsigned long long>(toggles));
}

void rss(Trace& trace, Nanos t, long kib) { trace.line(t, "rss %ld", kib); }

void error_text(Trace& trace, Nanos t, int error, const char* text) {
  trace.line(t, "lguErrorText(%d) = \"%s\"", error, text);
}

void end(Trace& trace, Nanos t, uint64_t calls, uint64_t empty) {
  // The casts match %llu on targets where uint64_t is unsigned long.
  trace.line(t, "end calls %llu empty %llu", static_cast<unsigned long long>(calls),
             static_cast<unsigned long long>(empty));
}

}  // namespace sim::trace_events
