#include "sync/offset_text.h"

#include "sync/zero_pad.h"

namespace {

// Extended precision (a 64-bit significand) for every step that is not rounded to double on
// purpose: the zero test must see the unrounded product.
using Extended = long double;

std::int64_t WholeUnits(TDateTime a, TDateTime b, int unitsPerDay) {
  const auto span = static_cast<double>(a < b ? Extended{b} - a : Extended{a} - b);
  const double units = unitsPerDay == 1 ? span : static_cast<double>(Extended{span} * unitsPerDay);
  return static_cast<std::int64_t>(units);
}

// The low 32 bits, as two's complement.
std::int32_t Low32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// a - b * factor in 32-bit two's-complement arithmetic.
std::int32_t MinusTimes(std::int32_t a, std::int32_t b, std::int32_t factor) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                   static_cast<std::uint32_t>(b) *
                                       static_cast<std::uint32_t>(factor));
}

}  // namespace

std::int32_t WholeDays(TDateTime a, TDateTime b) {
  return Low32(WholeUnits(a, b, 1));
}
std::int64_t WholeHours(TDateTime a, TDateTime b) {
  return WholeUnits(a, b, kHoursPerDay);
}
std::int64_t WholeMinutes(TDateTime a, TDateTime b) {
  return WholeUnits(a, b, kMinutesPerDay);
}
std::int64_t WholeSeconds(TDateTime a, TDateTime b) {
  return WholeUnits(a, b, kSecondsPerDay);
}

std::string OffsetText(TDateTime oldTime, TDateTime newTime) {
  const auto wholeSecondsApart =
      static_cast<std::int64_t>((Extended{oldTime} - newTime) * kSecondsPerDay);
  if (wholeSecondsApart == 0) return "+/- 0 sec";

  std::string line = Extended{newTime} - oldTime > 0 ? "slow: " : "fast: ";
  const std::int32_t days = WholeDays(newTime, oldTime);
  const std::int32_t allHours = Low32(WholeHours(newTime, oldTime));
  const std::int32_t allMinutes = Low32(WholeMinutes(newTime, oldTime));
  const std::int32_t allSeconds = Low32(WholeSeconds(newTime, oldTime));

  // Each piece comes from its own truncated count: nothing is clamped or carried, and a piece
  // that comes out at 0 or -1 is left out.
  const std::int32_t hours = MinusTimes(allHours, days, kHoursPerDay);
  const std::int32_t minutes = MinusTimes(MinusTimes(allMinutes, days, kMinutesPerDay), hours, 60);
  const std::int32_t seconds = MinusTimes(
      MinusTimes(MinusTimes(allSeconds, days, kSecondsPerDay), hours, 3600), minutes, 60);

  if (days > 0) line += std::to_string(days) + " d ";
  if (hours > 0) line += ZeroPad(hours, 2) + "h ";
  if (minutes > 0) line += ZeroPad(minutes, 2) + "min ";
  if (seconds > 0) line += ZeroPad(seconds, 2) + "sec ";
  return line;
}
