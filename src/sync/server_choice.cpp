#include "sync/server_choice.h"

#include <charconv>
#include <string_view>

#include "timeproto/idtime.h"
#include "timeproto/ntp_packet.h"

namespace {

ServerChoice Mistaken(std::string mistake) {
  ServerChoice choice;
  choice.mistake = std::move(mistake);
  return choice;
}

}  // namespace

ServerChoice ChooseServer(const std::string& argument) {
  constexpr std::string_view kSeparator = "://";
  const std::size_t schemeEnd = argument.find(kSeparator);
  if (schemeEnd == std::string::npos) {
    return {ServerChoice::kTimeProtocol, argument, TIdTime::kTimePort, {}};
  }
  const std::string scheme = argument.substr(0, schemeEnd);
  ServerChoice choice;
  if (scheme == "time") {
    choice = {ServerChoice::kTimeProtocol, {}, TIdTime::kTimePort, {}};
  } else if (scheme == "ntp") {
    choice = {ServerChoice::kNtp, {}, kNtpPort, {}};
  } else {
    return Mistaken("unknown scheme '" + scheme + "'");
  }

  std::string_view rest = std::string_view(argument).substr(schemeEnd + kSeparator.size());
  std::string_view port;
  if (rest.starts_with('[')) {
    // [IPv6 address], then nothing or ":PORT".
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return Mistaken("no ']' after the address");
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return Mistaken("text after ']'");
    if (!after.empty()) port = after.substr(1);
    rest = rest.substr(0, close + 1);
    if (after == ":") return Mistaken("no port after ':'");
  } else if (rest.find(':') != std::string_view::npos && rest.find(':') == rest.rfind(':')) {
    // One colon: a name or an IPv4 address, then the port. More: an IPv6 address, no port.
    port = rest.substr(rest.find(':') + 1);
    rest = rest.substr(0, rest.find(':'));
    if (port.empty()) return Mistaken("no port after ':'");
  }
  if (rest.empty() || rest == "[]") return Mistaken("no host");
  choice.host = std::string(rest);
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc{} || end != port.data() + port.size() || value < 1 || value > 65535) {
      return Mistaken("bad port '" + std::string(port) + "'");
    }
    choice.port = static_cast<std::uint16_t>(value);
  }
  return choice;
}
