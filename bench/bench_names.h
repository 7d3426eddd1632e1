#pragma once

// Names of many loopback addresses for the benchmarks, in the sandbox's own /etc/hosts: in block B
// (one per benchmark, so that two in one sandbox add no name twice), the name of N addresses
// (n10.b1.chronavo.test) has 127.B.N.1 to 127.B.N.N.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_names.h"

inline std::string NameWith(int block, int addresses) {
  return "n" + std::to_string(addresses) + ".b" + std::to_string(block) + ".chronavo.test";
}

inline std::string AddressOf(int block, int addresses, int index) {
  return "127." + std::to_string(block) + "." + std::to_string(addresses) + "." +
         std::to_string(index);
}

// The names of each count of addresses in block; false where /etc/hosts could not take them.
inline bool AddBenchNames(int block, const std::vector<int>& counts) {
  const std::string fixture = "/tmp/chronavo-bench-names-" + std::to_string(getpid());
  {
    std::ofstream names(fixture);
    for (const int count : counts) {
      for (int i = 1; i <= count; ++i)
        names << AddressOf(block, count, i) << ' ' << NameWith(block, count) << '\n';
    }
  }
  const bool added = AddTestNames(fixture);
  std::remove(fixture.c_str());
  return added;
}
