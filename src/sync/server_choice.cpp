#include "sync/server_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "nts/ke_records.h"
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
  // Schemes are case-insensitive (RFC 3986, section 3.1).
  const std::string scheme = argument.substr(0, schemeEnd);
  std::string lower = scheme;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  ServerChoice choice;
  if (lower == "time") {
    choice = {ServerChoice::kTimeProtocol, {}, TIdTime::kTimePort, {}};
  } else if (lower == "ntp") {
    choice = {ServerChoice::kNtp, {}, kNtpPort, {}};
  } else if (lower == "nts") {
    choice = {ServerChoice::kNts, {}, kNtsKePort, {}};
  } else {
    return Mistaken("unknown scheme '" + scheme + "'");
  }

  std::string_view rest = std::string_view(argument).substr(schemeEnd + kSeparator.size());
  // A URL's path, query or fragment names nothing here; one '/' at the end, as a pasted URL has
  // it, is nothing.
  if (rest.ends_with('/')) rest.remove_suffix(1);
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  const std::size_t user = rest.substr(0, authorityEnd).find('@');
  if (user != std::string_view::npos) {
    // Its text is not repeated: a user may have written a password there.
    return Mistaken("a user name before the host");
  }
  if (authorityEnd != std::string_view::npos) {
    return Mistaken("'" + std::string(rest.substr(authorityEnd)) + "' after the host");
  }

  std::string_view port;
  std::string host;
  if (rest.starts_with('[')) {
    // [IPv6 address], then nothing or ":PORT". A zone after the address is written %25 in a URL
    // (RFC 6874), or as '%' alone.
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return Mistaken("no ']' after the address");
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return Mistaken("text after ']'");
    if (after == ":") return Mistaken("no port after ':'");
    if (!after.empty()) port = after.substr(1);
    host = std::string(rest.substr(0, close + 1));
    if (const std::size_t zone = host.find("%25"); zone != std::string::npos) {
      host.erase(zone + 1, 2);
    }
  } else if (rest.find(':') != std::string_view::npos && rest.find(':') == rest.rfind(':')) {
    // One colon: a name or an IPv4 address, then the port. More: an IPv6 address, no port.
    port = rest.substr(rest.find(':') + 1);
    host = std::string(rest.substr(0, rest.find(':')));
    if (port.empty()) return Mistaken("no port after ':'");
  } else {
    host = std::string(rest);
  }
  // A name's final dot, the root's as DNS writes a name in full, is none of the name: certificates
  // name hosts without it, and so does a hosts file.
  if (host.size() > 1 && host.back() == '.' && !host.starts_with('[')) host.pop_back();
  if (host.empty() || host == "[]") return Mistaken("no host");
  choice.host = std::move(host);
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
