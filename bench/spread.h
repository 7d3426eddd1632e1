#pragma once

// A figure over the runs that measured it (its least, middle and greatest value), and the
// comparison of two exchanges in alternating pairs that the exchange benchmarks print.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

struct Spread {
  double min, median, max;
};

inline Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

inline void PrintSpread(const char* what, const Spread& spread, const char* unit) {
  std::printf("  %s, min | median | max: %.3f | %.3f | %.3f%s\n", what, spread.min, spread.median,
              spread.max, unit);
}

template <class F>
double Microseconds(F&& exchange) {
  const auto start = std::chrono::steady_clock::now();
  exchange();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Comparison {
  const char* what;
  const char* ours;    // the program's exchange
  const char* bare;    // the bare client's
  const char* target;  // printed after the ratio's spread
  int batches;
  int pairs;  // in each batch
};

// Batches of pairs, the order turning from pair to pair so that both sides see the same machine;
// the spread over the batches of each side's median and of their ratio.
template <class Ours, class Bare>
void ComparePairs(const Comparison& comparison, Ours ours, Bare bare) {
  std::vector<double> oursMedians, bareMedians, ratios;
  for (int batch = 0; batch < comparison.batches; ++batch) {
    std::vector<double> oursTimes, bareTimes;
    for (int i = 0; i < comparison.pairs; ++i) {
      if (i % 2 == 0) oursTimes.push_back(Microseconds(ours));
      bareTimes.push_back(Microseconds(bare));
      if (i % 2 == 1) oursTimes.push_back(Microseconds(ours));
    }
    oursMedians.push_back(SpreadOf(oursTimes).median);
    bareMedians.push_back(SpreadOf(bareTimes).median);
    ratios.push_back(oursMedians.back() / bareMedians.back());
  }
  std::printf("%s, over %d batches of %d pairs:\n", comparison.what, comparison.batches,
              comparison.pairs);
  PrintSpread(comparison.ours, SpreadOf(oursMedians), " us");
  PrintSpread(comparison.bare, SpreadOf(bareMedians), " us");
  PrintSpread("ratio", SpreadOf(ratios), comparison.target);
  std::fflush(stdout);
}
