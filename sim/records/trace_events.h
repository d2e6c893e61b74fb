// The trace's kinds of line, one function a kind: the one place that says
// how each is written. docs/board.md's table of trace lines and the tests'
// parser (tests/support/trace_event.h) read them back. Each writes one
// line `SECONDS EVENT` through the trace, and nothing when it is off.
#pragma once

#include <cstdint>
#include <string>

#include "sim/hardware/clock.h"
#include "sim/records/trace.h"

namespace sim::trace_events {

// A call into the stand-in, as api.cpp writes it: `NAME(ARGS) = RESULT`,
// then what the call gave when it has more to show (`lguSleep(0.02)`, which
// returns nothing, has no result).
void call(Trace& trace, Nanos t, const char* text);
// `P0 ff`: the pin levels of a port, bit N pin N.
void port_levels(Trace& trace, Nanos t, int port, uint8_t levels);
// `INT 0`: the expander's INT output.
void int_level(Trace& trace, Nanos t, int level);
// `GPIO4 0`: the level on GPIO 4.
void gpio4_level(Trace& trace, Nanos t, int level);

// Of a call of the alert thread with records, at most this many are shown.
constexpr int kAlertRecordsShown = 8;
struct AlertRecord {
  int gpio = 0;
  int level = 0;
  Nanos at = 0;  // board time
};
// `alerts 2 (after 39 empty) 4:0@1.000000 4:1@1.020000`: count records,
// the first `shown` of them given (at most kAlertRecordsShown), ` ...` when
// there were more.
void alerts(Trace& trace, Nanos t, int count, uint64_t empty_before, const AlertRecord* shown,
            int shown_count);
// `line alerts 4 2 4:0@1.000000 4:2@1.200000`: a call of a line's own
// alerts function, for that line (gpio), likewise.
void line_alerts(Trace& trace, Nanos t, int gpio, int count, const AlertRecord* shown,
                 int shown_count);
// `scenario p1 0xfe`: a timed statement took effect, as the file wrote it.
void scenario(Trace& trace, Nanos t, const std::string& command);
// `control p1 0xfe`: a command from the control FIFO took effect.
void control(Trace& trace, Nanos t, const std::string& command);
// `chatter end p1.0 toggles 2000`.
void chatter_end(Trace& trace, Nanos t, int port, int pin, uint64_t toggles);
// `rss 5120`: resident memory in KiB, -1 when unknown.
void rss(Trace& trace, Nanos t, long kib);
// `lguErrorText(-42) = "i2c read failed"`.
void error_text(Trace& trace, Nanos t, int error, const char* text);
// `end calls 5000 empty 4990`: the alert thread's calls and the empty ones.
void end(Trace& trace, Nanos t, uint64_t calls, uint64_t empty);

}  // namespace sim::trace_events
