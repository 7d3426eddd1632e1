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
    std::size_t count = 0;  // bytes received, 0 when the peer ended the connection
    bool timedOut = false;  // the wait's limit passed with nothing to read
  };

  virtual ~SocketApi() = default;

  // The system's socket layer is up while it has users: the first brings it up, which raises
  // when it cannot be loaded or started, and the last takes it down.
  void Acquire() {
    if (users_ == 0) Startup();
    ++users_;
  }
  void Release() {
    if (--users_ == 0) Cleanup();
  }

  // A dotted IPv4 address as it stands, else the first IPv4 address of the name; error: the
  // resolver's code.
  virtual int Resolve(const std::string& name, Ipv4& address) = 0;
  virtual Handle OpenStream() = 0;  // kNoSocket when none can be had
  // From any local address and a port the system chooses; it binds the socket on the way, and a
  // local end that cannot be bound is kAddressInUse. Gives up after timeoutMs with kTimedOut; a
  // system that gives up by itself after that long may be left to do so.
  virtual int Connect(Handle socket, Ipv4 address, std::uint16_t port, int timeoutMs) = 0;
  // Waits at most timeoutMs (without limit when 0 or below) until bytes or the end of the
  // connection can be read, then receives once. The wait is timed to the millisecond.
  virtual Result Receive(Handle socket, std::span<std::byte> into, int timeoutMs) = 0;
  // Shuts the sending direction down and closes the socket.
  virtual void ShutdownAndClose(Handle socket) = 0;

 protected:
  virtual void Startup() = 0;
  virtual void Cleanup() = 0;

 private:
  int users_ = 0;
};
