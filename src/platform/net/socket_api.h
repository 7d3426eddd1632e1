#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The system's sockets, as the TCP client uses them. Every failure is reported as a Windows
// Sockets error number (error_codes.h), whatever the system numbers its errors.
class SocketApi {
 public:
  using Handle = std::intptr_t;
  static constexpr Handle kNoSocket = -1;

  // An IPv4 address in network byte order, as the system stores it.
  using Ipv4 = std::uint32_t;

  struct Result {
    int error = 0;          // 0: success
    std::size_t count = 0;  // Receive: bytes received, 0 when the peer ended the connection
  };

  virtual ~SocketApi() = default;

  // Brought up by the first network component of the process and down with the last one;
  // raises when the system's socket layer cannot be loaded or started.
  virtual void Startup() = 0;
  virtual void Cleanup() = 0;

  // A dotted IPv4 address as it stands, else the first IPv4 address of the name; error: the
  // resolver's code.
  virtual int Resolve(const std::string& name, Ipv4& address) = 0;
  virtual Handle OpenStream() = 0;         // kNoSocket when none can be had
  virtual int BindAny(Handle socket) = 0;  // any local address, a port the system chooses
  virtual int Connect(Handle socket, Ipv4 address, std::uint16_t port) = 0;
  // Waits at most timeoutMs (below 0: without limit) until the socket can be read or has ended.
  // ready is false when the time ran out.
  virtual int WaitReadable(Handle socket, int timeoutMs, bool& ready) = 0;
  virtual Result Receive(Handle socket, std::span<std::byte> into) = 0;
  // Shuts the sending direction down and closes the socket.
  virtual void ShutdownAndClose(Handle socket) = 0;
};
