/*
 * Turns the result of one exchange with a time server, or the exception that ended it, into lines
 * for a terminal or log. RunWithoutWindow performs the exchange and ends in one of three ways: an
 * error report, a failed outcome or the three result lines. Results go through ConsoleLines::Shown
 * and explanations through Said, where the added notes begin with "chronavo: ". The helpers that
 * build the texts return strings or an empty optional, so the Print functions alone decide what is
 * written and in which order.
 */
#include "app/console.h"

#include <chrono>
#include <exception>

#include "app/run_client.h"
#include "base/printable_text.h"
#include "forms/application.h"
#include "net/error_codes.h"
#include "net/errors.h"
#include "sync/server_choice.h"
#include "sync/sync_clock.h"

namespace {

// How one connect attempt ended, in a word or two.
std::string AttemptOutcome(int error) {
  switch (error) {
    case wsa::kConnectionRefused:
      return "refused";
    case wsa::kTimedOut:
      return "timed out";
    case wsa::kNetworkUnreachable:
      return "network unreachable";
    case wsa::kHostUnreachable:
      return "no route to host";
    case wsa::kNetworkDown:
      return "network down";
    case wsa::kHostDown:
      return "host down";
    case wsa::kConnectionReset:
      return "reset";
    case wsa::kAddressFamilyNotSupported:
      return "no such address family here";
    case wsa::kAddressInUse:
      return "no local port left";
    case wsa::kTooManyOpenFiles:
      return "no descriptor left";
    default:
      // An unlisted code keeps its number, so the attempt can still be diagnosed.
      return "socket error " + std::to_string(error);
  }
}

// Only a refusal or a timeout earns the hint: the host may still answer on another port, whereas a
// failed lookup or a missing route would stop NTP as well.
std::optional<std::string> OtherProtocolHint(const std::exception& error,
                                             const ServerChoice& server) {
  const auto* socketError = dynamic_cast<const EIdSocketError*>(&error);
  if (server.protocol != ServerChoice::kTimeProtocol || socketError == nullptr ||
      (socketError->LastError != wsa::kConnectionRefused &&
       socketError->LastError != wsa::kTimedOut)) {
    return std::nullopt;
  }
  return "ntp://" + server.host + " asks the same host over NTP (UDP port 123)";
}

// Seconds to the millisecond, rounded, with a full stop whatever the locale ("+2.600 s"); with
// its sign where asked, "+" for no millisecond either way.
std::string SecondsText(std::chrono::nanoseconds span, bool withSign) {
  // The sign is taken after rounding, so -0.3 ms gives "+0.000 s" or "0.000 s", never a negative
  // zero. For example, -2600.4 ms rounds to -2600, which splits into 2 and 600 and gives "-2.600
  // s".
  const auto ms = std::chrono::round<std::chrono::milliseconds>(span).count();
  const auto whole = (ms < 0 ? -ms : ms);
  std::string fraction = std::to_string(whole % 1000);
  // Pads to three digits: 5 ms would otherwise read as ".5" instead of ".005". The remainder is
  // below 1000, so the count of zeros cannot go negative.
  fraction.insert(0, 3 - fraction.size(), '0');
  const std::string sign = ms < 0 ? "-" : withSign ? "+" : "";
  return sign + std::to_string(whole / 1000) + "." + fraction + " s";
}

std::string AnswerText(const SyncOutcome::Answer& answer) {
  if (!answer.ntp) return "the Time protocol's answer came from " + answer.address;
  const std::string requests =
      answer.requests > 1 ? " (" + std::to_string(answer.requests) + " requests)" : "";
  return "NTP's answer came from " + answer.address + requests + ": stratum " +
         std::to_string(answer.stratum) + ", offset " + SecondsText(answer.offset, true) +
         ", delay " + SecondsText(answer.delay, false);
}

}  // namespace

std::optional<std::string> NetworkErrorReason(const std::exception& error,
                                              ServerChoice::Protocol protocol) {
  const auto* socketError = dynamic_cast<const EIdSocketError*>(&error);
  if (socketError == nullptr) return std::nullopt;
  const std::string host = PrintableText(socketError->Host);
  // Recorded attempts take precedence over LastError: with several addresses, a single code could
  // not tell how each one ended. Two attempts read as "first: refused; second: timed out".
  if (!socketError->Attempts.empty()) {
    std::string tried;
    for (const EIdSocketError::Attempt& attempt : socketError->Attempts) {
      if (!tried.empty()) tried += "; ";
      tried += attempt.address + ": " + AttemptOutcome(attempt.error);
    }
    // A refusal is an answer too: what failed is that none took what was asked of it.
    const char* asked = protocol == ServerChoice::kNtp ? "query" : "connection";
    return "none of " + host + "'s addresses took the " + asked + " (" + tried + ")";
  }
  switch (socketError->LastError) {
    case wsa::kHostNotFound:
      if (host.starts_with('['))
        return host + " holds no IPv6 address, the only thing brackets hold";
      // Empty because the report's own text already names an unknown host.
      return std::nullopt;
    case wsa::kTryAgain:
      return "the time server's name could not be looked up (temporary failure in name "
             "resolution; is the network up?)";
    case wsa::kNoRecovery:
      return "the time server's name could not be looked up (non-recoverable failure in name "
             "resolution)";
    case wsa::kNoData:
      return "the time server's name has no address, neither IPv6 nor IPv4";
    default:
      return std::nullopt;
  }
}

void PrintReport(ConsoleLines& lines, const std::exception& error, const std::string& text,
                 const TimeServer& server) {
  std::string said = text;
  // Erasing the CR leaves the LF at the same position, so the search goes on from there. A CR
  // without an LF after it stays.
  for (auto at = said.find("\r\n"); at != std::string::npos; at = said.find("\r\n", at)) {
    said.erase(at, 1);
  }
  // A code without a text of its own ends in the line break: one line, not an empty one after.
  if (said.ends_with('\n')) said.pop_back();
  lines.Said(said);
  if (const auto reason = NetworkErrorReason(error, server.choice.protocol)) {
    lines.Said("chronavo: " + *reason);
  }
  // Asked of the wider EIdException, so an error for which no reason was found above can still
  // tell what came back.
  if (const auto* network = dynamic_cast<const EIdException*>(&error);
      network != nullptr && !network->WhatCameBack.empty()) {
    lines.Said("chronavo: " + network->WhatCameBack);
  }
  if (const auto hint = OtherProtocolHint(error, server.choice)) lines.Said("chronavo: " + *hint);
}

void PrintOutcomeNotes(ConsoleLines& lines, const SyncOutcome& outcome, bool verbose) {
  if (verbose && !outcome.certificate.empty()) {
    lines.Said("chronavo: the server's certificate: " + outcome.certificate);
  }
  if (!outcome.whyNoAnswer.empty()) lines.Said("chronavo: " + outcome.whyNoAnswer);
  if (!outcome.whatCameBack.empty()) lines.Said("chronavo: " + outcome.whatCameBack);
  if (verbose && outcome.answer) lines.Said("chronavo: " + AnswerText(*outcome.answer));
}

void PrintLines(ConsoleLines& lines, const std::vector<std::string>& shown) {
  for (const std::string& line : shown) lines.Shown(line);
}

int RunWithoutWindow(ConsoleLines& lines, const RunSystem& system, ClockAction action,
                     bool verbose) {
  // Declared outside the try block because it is read after the client is gone.
  SyncOutcome outcome;
  try {
    // Destroyed at the end of the block, also when SyncWith throws, so the client is gone before
    // anything is printed.
    TComponent clients(nullptr);  // owns the client, which goes with it
    outcome = SyncWith(MakeRunClient(&clients, system), system, action);
  } catch (const std::exception& error) {
    PrintReport(lines, error, ErrorReportText(error.what()), system.server);
    return 1;
  }
  switch (outcome.result) {
    case SyncOutcome::kNoAnswer:
      // No clock was set or compared, so standard output stays empty and a script reading it finds
      // no result.
      lines.Said(outcome.clientDiff);
      PrintOutcomeNotes(lines, outcome, verbose);
      return 1;
    case SyncOutcome::kSetRefused:  // its reason is on standard error already
      lines.Shown(outcome.clientDiff);
      PrintOutcomeNotes(lines, outcome, verbose);
      return 1;
    case SyncOutcome::kDone:
      break;
  }
  // Only kDone gets here; both dereferences rely on that result having filled in the old and the
  // new time.
  lines.Shown(*outcome.oldDateTime);
  lines.Shown(outcome.clientDiff);
  lines.Shown(*outcome.serverDateTime);
  PrintOutcomeNotes(lines, outcome, verbose);
  return 0;
}
