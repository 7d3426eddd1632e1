#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/socket_api.h"

// What the socket backends share of the system's socket addresses. Both systems lay them out as
// BSD sockets do: sockaddr_in and sockaddr_in6 begin with the family (or a length byte and the
// family), and the port follows at byte 2, most significant byte first.

// A socket address to hand to connect: the address's own, with the port written in.
struct SocketAddress {
  static constexpr std::size_t kCapacity = 128;  // the size of a sockaddr_storage
  alignas(8) std::array<std::byte, kCapacity> bytes{};
  int length = 0;
};

inline SocketAddress SocketAddressOf(const SocketApi::Address& to, std::uint16_t port) {
  SocketAddress address;
  address.length = static_cast<int>(std::min(to.native.size(), address.bytes.size()));
  std::memcpy(address.bytes.data(), to.native.data(), static_cast<std::size_t>(address.length));
  if (address.length >= 4) {
    address.bytes[2] = static_cast<std::byte>(port >> 8);
    address.bytes[3] = static_cast<std::byte>(port & 0xFF);
  }
  return address;
}

// An address from the system's socket address of length bytes at native.
inline SocketApi::Address AddressOf(bool ipv6, const void* native, std::size_t length,
                                    std::string text) {
  const auto* bytes = static_cast<const std::byte*>(native);
  return {ipv6, std::move(text), {bytes, bytes + length}};
}

// An address written as one (a dotted IPv4 address, an IPv6 address without a zone) in the system's
// socket address (In4: sockaddr_in, In6: sockaddr_in6), without the resolver; nothing for any
// other text. pton is the system's inet_pton.
template <class In4, class In6, class Pton>
std::optional<SocketApi::Address> LiteralAddressOf(const std::string& text, int ipv4Family,
                                                   int ipv6Family, Pton pton) {
  In4 v4{};
  v4.sin_family = static_cast<decltype(v4.sin_family)>(ipv4Family);
  if (pton(ipv4Family, text.c_str(), &v4.sin_addr) == 1) {
    return AddressOf(false, &v4, sizeof v4, text);
  }
  In6 v6{};
  v6.sin6_family = static_cast<decltype(v6.sin6_family)>(ipv6Family);
  if (pton(ipv6Family, text.c_str(), &v6.sin6_addr) == 1) {
    return AddressOf(true, &v6, sizeof v6, text);
  }
  return std::nullopt;
}

// The resolver's list (an addrinfo chain of either system), in its order, as addresses: each
// entry's socket address as it stands, with the text that numericText gives it ("192.0.2.1").
template <class Entry, class NumericText>
std::vector<SocketApi::Address> AddressesOf(const Entry* list, int ipv6Family,
                                            NumericText numericText) {
  std::vector<SocketApi::Address> addresses;
  for (const Entry* entry = list; entry != nullptr; entry = entry->ai_next) {
    addresses.push_back(AddressOf(entry->ai_family == ipv6Family, entry->ai_addr, entry->ai_addrlen,
                                  numericText(*entry)));
  }
  return addresses;
}
