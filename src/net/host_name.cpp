#include "net/host_name.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "net/error_codes.h"
#include "net/errors.h"

namespace {

bool IsLocalhost(const std::string& host) {
  constexpr std::string_view kName = "LOCALHOST";
  return std::equal(host.begin(), host.end(), kName.begin(), kName.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

HostAddresses AddressesOfHost(SocketApi& sockets, const std::string& host) {
  const auto failed = [&host](int error) {
    EIdSocketError noAddress(error);
    noAddress.Host = host;
    return noAddress;
  };
  std::string name = IsLocalhost(host) ? "127.0.0.1" : host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    // Brackets hold an IPv6 address, as in a URL, and nothing else: no name is looked up there.
    // A zone may follow it (fe80::1%eth0), which the resolver turns into its interface.
    name = name.substr(1, name.size() - 2);
    const std::size_t zone = name.find('%');
    if (!sockets.IsIpv6Address(name.substr(0, zone)) || zone + 1 == name.size()) {
      throw failed(wsa::kHostNotFound);
    }
  }
  HostAddresses found;
  int error = sockets.Resolve(name, found.addresses);
  if (error == 0 && found.addresses.empty()) error = wsa::kNoData;
  if (error != 0) throw failed(error);
  found.byName = found.addresses.size() > 1 || found.addresses.front().text != name;
  return found;
}
