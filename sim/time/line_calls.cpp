#include "sim/time/line_calls.h"

#include <algorithm>

#include "sim/records/trace_events.h"

namespace sim {

void call_lines(std::vector<LineCall>& calls, AlertBuffer& buffer, Trace& trace, const Clock& clock,
                Nanos now) {
  // Each claim is a line's own, so the order is whole; std::sort takes no
  // memory of its own, as nothing on a pass does.
  std::sort(calls.begin(), calls.end(),
            [](const LineCall& a, const LineCall& b) { return a.claim > b.claim; });
  for (const LineCall& call : calls) {
    lgGpioAlert_t* records = buffer.front() + call.first;
    call.function(call.count, records, call.userdata);
    if (!trace.on()) continue;
    trace_events::AlertRecord shown[trace_events::kAlertRecordsShown];
    const int shown_count = std::min(call.count, trace_events::kAlertRecordsShown);
    for (int i = 0; i < shown_count; ++i) {
      const lgGpioReport_t& r = records[i].report;
      shown[i] = {r.gpio, r.level, static_cast<Nanos>(r.timestamp - clock.monotonic_ns(0))};
    }
    trace_events::line_alerts(trace, now, call.gpio, call.count, shown, shown_count);
  }
}

}  // namespace sim
