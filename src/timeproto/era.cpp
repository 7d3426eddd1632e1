/*
 * Widens a wrapped 32-bit count by its top bit: 0 becomes 2^32, 0x80000000 stays.
 */
#include "timeproto/era.h"

std::uint64_t SecondsSince1900(std::uint32_t count) {
  constexpr std::uint32_t kTopBit = 0x80000000u;
  constexpr std::uint64_t kEra = 0x100000000u;
  return (count & kTopBit) != 0 ? count : count + kEra;
}
