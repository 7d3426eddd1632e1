#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/socket_api.h"

// Windows Sockets 2.2 from WS2_32.DLL, loaded by name and started with the first client.
SocketApi& WinsockSocketApi();

// What NTS's key exchange does beside SocketApi's receive, once WinsockSocketApi is up.
// On a stream socket that stands: all of bytes sent, each write at once (TCP_NODELAY: the TLS
// handshake is a few short turns, which would otherwise wait on delayed acknowledgements), waiting
// at most timeoutMs while the system's buffer is full. 0, or the error (wsa::kTimedOut at the
// limit).
int WinsockSendStream(SocketApi::Handle socket, std::span<const std::uint8_t> bytes, int timeoutMs);
// The 4 or 16 bytes of an IPv4 or IPv6 address written as one; none for a name.
std::vector<std::uint8_t> WinsockAddressBytes(const std::string& text);
// An address of 4 or 16 bytes as text: "192.0.2.1", "2001:db8::1"; "?" for other sizes.
std::string WinsockAddressText(std::span<const std::uint8_t> bytes);
