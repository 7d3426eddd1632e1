#include "timeproto/idtime.h"

#include "timeproto/era.h"

namespace {

// Closes the connection however the exchange is left.
struct CloseOnExit {
  TIdTime& client;
  ~CloseOnExit() { client.CloseConnection(); }
};

}  // namespace

TIdTime::TIdTime(TComponent* owner, const System& system)
    : TIdTCPClient(owner, system.sockets, system.ticks), ticks_(system.ticks), zone_(system.zone) {
  Port = kTimePort;
}

std::uint32_t TIdTime::ReadServerSeconds() {
  Connect();
  const CloseOnExit closer{*this};
  const std::uint32_t t0 = ticks_.GetTickCount();
  do {
    if (ReadFromStack(Timeout) == 0) return 0;
  } while (InputBufferSize() < 4);
  const std::uint32_t count = ReadLongWord();
  const std::uint32_t t1 = ticks_.GetTickCount();
  OneWayDelay = TickSpan(t0, t1) >> 1;
  return count;
}

TDateTime TIdTime::ReadServerTime() {
  const std::uint32_t count = ReadServerSeconds();
  if (count == 0) return 0.0;
  const std::uint32_t sum = count + OneWayDelay / 1000;  // whole seconds, wraps modulo 2^32
  // The sum, not the count, is read in the era: a count just before the era's end plus the delay
  // lies after it.
  const std::uint64_t seconds = SecondsSince1900(sum);
  const auto baseDays = static_cast<std::int64_t>(BaseDate);  // cut toward zero
  const long double utc = baseDays + static_cast<long double>(seconds) / kSecondsPerDay;
  // The offset of the moment the answer names, not of the clock's moment: a clock stopped in
  // winter is set to a summer's day with the summer's offset.
  const UnixSeconds moment =
      (baseDays - kUnixEpochDay) * kSecondsPerDay + static_cast<UnixSeconds>(seconds);
  ZoneOffset = ZoneOffsetAt(zone_, moment);
  return static_cast<double>(utc - ZoneBiasDays(ZoneOffset));
}

std::uint32_t TickSpan(std::uint32_t earlier, std::uint32_t later) {
  return later - earlier;
}
