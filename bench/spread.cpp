/*
 * Sorts its own copy of a sample to pick order statistics, and formats figures as text.
 */
#include "bench/spread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

Spread spread_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  // With an even count the median is the upper middle value: of 4 values, the third.
  return {values[values.size() / 2], values.front(), values.back()};
}

double percentile(std::vector<double> sample, double p) {
  if (sample.empty()) return NAN;
  std::sort(sample.begin(), sample.end());
  // One-based nearest rank: 10 values at p 0.95 give ceil(9.5) = 10, so index 9; p 0 gives rank 0,
  // held at index 0.
  const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sample.size())));
  return sample[std::min(sample.size() - 1, rank > 0 ? rank - 1 : 0)];
}

std::string number(double value, int decimals) {
  char out[32];
  std::snprintf(out, sizeof out, "%.*f", decimals, value);
  return out;
}

std::string text_of(Spread s, int decimals, const std::string& unit) {
  return number(s.median, decimals) + unit + " (" + number(s.low, decimals) + ".." +
         number(s.high, decimals) + ")";
}

std::string ratio_text(double ratio, int decimals) { return number(ratio, decimals) + "x"; }

}  // namespace bench
