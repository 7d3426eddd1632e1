/*
 * Decides whether a certificate chain's dates hold and words the reason where they do not. The two
 * comparisons with the build date come first, then the chain is tested at the server's time and,
 * where one is given, at the synchronised clock. The first check that fails supplies the text, so
 * their order decides which reason is reported.
 */
#include "nts/certificate_dates.h"

#include <cstdio>

#include "base/calendar.h"

namespace {

constexpr std::int64_t kMillisecondsPerSecond = 1000;

// "2021-03-01"
std::string DateText(std::int64_t moment) {
  const SystemTime f = FieldsAtMillisecond(moment * kMillisecondsPerSecond);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", f.Year, f.Month, f.Day);
  return text;
}

// "2021-03-01 12:00:00 UTC"
std::string MomentText(std::int64_t moment) {
  const SystemTime f = FieldsAtMillisecond(moment * kMillisecondsPerSecond);
  char text[32];
  // Starts with a space, which parts the time from the date that DateText puts in front.
  std::snprintf(text, sizeof text, " %02u:%02u:%02u UTC", f.Hour, f.Minute, f.Second);
  return DateText(moment) + text;
}

// Where the chain's dates leave out the moment that clock names ("the server's time").
std::optional<std::string> OutsideAt(const CertificateDates& chain, std::int64_t moment,
                                     const std::string& clock) {
  // Both ends are inclusive: a moment equal to validUntil or validFrom passes.
  if (moment > chain.validUntil) {
    return "the certificate expired at " + MomentText(chain.validUntil) + ", before " + clock +
           " (" + MomentText(moment) + ")";
  }
  if (moment < chain.validFrom) {
    return "the certificate is not valid until " + MomentText(chain.validFrom) + ", after " +
           clock + " (" + MomentText(moment) + ")";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CertificateDatesFault(const CertificateDates& chain,
                                                 std::int64_t serverTime, std::int64_t buildDate,
                                                 std::optional<std::int64_t> synchronisedClock) {
  if (chain.validUntil < buildDate) {
    return "the certificate expired on " + DateText(chain.validUntil) +
           ", before this program was built";
  }
  if (serverTime < buildDate) {
    return "the server's time (" + MomentText(serverTime) + ") is before this program was built (" +
           DateText(buildDate) + ")";
  }
  // The server's time is known by now to be no earlier than the build, so it can serve as a moment
  // to judge by.
  if (auto fault = OutsideAt(chain, serverTime, "the server's time")) return fault;
  if (synchronisedClock)
    return OutsideAt(chain, *synchronisedClock, "this machine's synchronised clock");
  return std::nullopt;
}
