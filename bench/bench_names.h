#pragma once

// Names of many loopback addresses for the benchmarks, in the sandbox's own /etc/hosts: the name
// of N addresses (n10.bench.chronavo.test) has 127.1.N.1 to 127.1.N.N.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_names.h"

inline std::string NameWith(int addresses) {
  return "n" + std::to_string(addresses) + ".bench.chronavo.test";
}

inline std::string AddressOf(int addresses, int index) {
  return "127.1." + std::to_string(addresses) + "." + std::to_string(index);
}

// The names of each count of addresses; false where /etc/hosts could not take them.
inline bool AddBenchNames(const std::vector<int>& counts) {
  const std::string fixture = "/tmp/chronavo-bench-names-" + std::to_string(getpid());
  {
    std::ofstream names(fixture);
    for (const int count : counts) {
      for (int i = 1; i <= count; ++i)
        names << AddressOf(count, i) << ' ' << NameWith(count) << '\n';
    }
  }
  const bool added = AddTestNames(fixture);
  std::remove(fixture.c_str());
  return added;
}
