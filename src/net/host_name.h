#pragma once

#include <string>
#include <vector>

#include "net/socket_api.h"

// Every address of a client's Host, in the system's order.
struct HostAddresses {
  std::vector<SocketApi::Address> addresses;
  bool byName = false;  // looked up by a name, not given as an address
};

// "LOCALHOST" in any letter case is 127.0.0.1; a dotted IPv4 address or an IPv6 address (also in
// brackets, as in a URL: [::1]) is used as it stands; any other name, and an IPv6 address with a
// zone ([fe80::1%eth0]), is looked up, IPv6 and IPv4. Brackets around anything but an IPv6
// address ([localhost], [192.0.2.1]) name no host.
// Raises EIdSocketError with the resolver's code, and the host, when there is no address.
HostAddresses AddressesOfHost(SocketApi& sockets, const std::string& host);
