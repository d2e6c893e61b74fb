#include "bench/spread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

Spread spread_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

double percentile(std::vector<double> sample, double p) {
  if (sample.empty()) return NAN;
  std::sort(sample.begin(), sample.end());
  const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sample.size())));
  return sample[std::min(sample.size() - 1, rank > 0 ? rank - 1 : 0)];
}

std::string text_of(Spread s, const char* format) {
  char median[32], low[32], high[32], out[128];
  std::snprintf(median, sizeof median, format, s.median);
  std::snprintf(low, sizeof low, format, s.low);
  std::snprintf(high, sizeof high, format, s.high);
  std::snprintf(out, sizeof out, "%s (%s..%s)", median, low, high);
  return out;
}

std::string ratio_text(double ratio) {
  char out[32];
  std::snprintf(out, sizeof out, "%.2fx", ratio);
  return out;
}

}  // namespace bench
