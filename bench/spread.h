// A figure over several runs: the median with the lowest and highest, and
// percentiles of a sample.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spread_of(std::vector<double> values);

// The smallest value with at least the fraction p of the sample at or
// below it; NaN for an empty sample.
double percentile(std::vector<double> sample, double p);

// The value with that many decimals.
std::string number(double value, int decimals);

// "MEDIAN UNIT (LOW..HIGH)", each with that many decimals.
std::string text_of(Spread s, int decimals, const std::string& unit = "");

// The ratio with that many decimals (2 unless told) and an "x".
std::string ratio_text(double ratio, int decimals = 2);

template <typename Run>
Spread across(const std::vector<Run>& runs, const std::function<double(const Run&)>& get) {
  std::vector<double> values;
  values.reserve(runs.size());
  for (const Run& run : runs) values.push_back(get(run));
  return spread_of(values);
}

}  // namespace bench
