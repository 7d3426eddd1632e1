#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/error_codes.h"

// The system's sockets, as the TCP client uses them. Every failure is reported as a Windows
// Sockets error number (error_codes.h), whatever the system numbers its errors.
class SocketApi {
 public:
  using Handle = std::intptr_t;
  static constexpr Handle kNoSocket = -1;

  // One address of a host, IPv4 or IPv6.
  struct Address {
    bool ipv6 = false;
    std::string text;               // as the system writes it: "192.0.2.1", "2001:db8::1"
    std::vector<std::byte> native;  // the system's own form, for the backend that gave it
  };

  // How a connect under way ended: which of the sockets waited on, and its error (0: it stands).
  struct ConnectEnd {
    std::size_t index = 0;
    int error = 0;
  };

  struct Result {
    int error = 0;          // 0: success
    std::size_t count = 0;  // bytes received, 0 when the peer ended the connection
    bool timedOut = false;  // the wait's limit passed with nothing to read
    // A datagram's age as it is taken: nanoseconds since the system received it, where the
    // system tells (its own stamp of the arrival); 0 where it does not.
    std::int64_t ageNs = 0;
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

  // Every address of name, IPv6 and IPv4, in the order the system prefers them (its address
  // selection rules and their settings); a dotted IPv4 or an IPv6 address as it stands, without a
  // lookup. A name in any script (UTF-8) is looked up by its ASCII form, as IDNA writes it.
  // Error: the resolver's code.
  virtual int Resolve(const std::string& name, std::vector<Address>& addresses) = 0;
  // Whether text is an IPv6 address as it stands (no name, and no IPv4 address).
  virtual bool IsIpv6Address(const std::string& text) = 0;
  // A stream socket of to's family that does not block while it connects, so that several
  // connects can be waited for at once; error: why there is none.
  virtual int OpenStream(const Address& to, Handle& socket) = 0;
  // Starts a connect to port of to, from any local address and a port the system chooses (it
  // binds the local end on the way; a local end that cannot be bound is kAddressInUse). 0 while
  // it is under way (or already stands: a datagram socket's connect, which sends nothing, stands
  // at once), otherwise why it failed at once.
  virtual int StartConnect(Handle socket, const Address& to, std::uint16_t port) = 0;
  // Waits at most timeoutMs (without limit when 0 or below) until one of the connects under way
  // on sockets has ended; nothing when the limit passed first. A connect that stands leaves its
  // socket ready for Receive. The wait is timed to the millisecond.
  virtual std::optional<ConnectEnd> WaitForConnect(std::span<const Handle> sockets,
                                                   int timeoutMs) = 0;
  // Connects socket to port of to, a host's one address (no race to run), and waits at most
  // timeoutMs (without limit when 0 or below) for it: 0 once it stands, else why it failed
  // (kTimedOut at the limit). A connect under way and a wait for it, unless the system's own
  // connect, which waits as long as the system gives it, costs less.
  virtual int Connect(Handle socket, const Address& to, std::uint16_t port, int timeoutMs) {
    if (const int error = StartConnect(socket, to, port)) return error;
    const Handle one[] = {socket};
    const std::optional<ConnectEnd> end = WaitForConnect(one, timeoutMs);
    return end ? end->error : wsa::kTimedOut;
  }
  // Waits at most timeoutMs (without limit when 0 or below) until bytes or the end of the
  // connection can be read, then receives once. The wait is timed to the millisecond.
  virtual Result Receive(Handle socket, std::span<std::byte> into, int timeoutMs) = 0;
  // Shuts the sending direction down and closes the socket.
  virtual void ShutdownAndClose(Handle socket) = 0;

  // A datagram socket of to's family that does not block; error: why there is none. Its connect
  // (StartConnect) fixes the peer: no other address and port can answer on it.
  virtual int OpenDatagram(const Address& to, Handle& socket) = 0;
  // Sends one datagram on a connected datagram socket: 0, or why it did not go.
  virtual int SendDatagram(Handle socket, std::span<const std::byte> datagram) = 0;
  // How a wait for datagrams ended.
  struct DatagramWait {
    std::optional<std::size_t> ready;  // which socket has a datagram, or an error, to receive
    int error = 0;                     // the wait itself failed: why (nothing is ready then)
  };
  // Waits at most timeoutMs (without limit when 0 or below) until one of sockets has a datagram,
  // or an error, to receive; nothing is ready when the limit passed first. The wait is timed to
  // the millisecond.
  virtual DatagramWait WaitForDatagram(std::span<const Handle> sockets, int timeoutMs) = 0;
  // Takes one datagram that has arrived, without waiting: its bytes, cut to into's size, and its
  // age. Error:
  // kWouldBlock when none is there; kConnectionRefused where the address refused the last one
  // sent (its port unreachable).
  virtual Result ReceiveDatagram(Handle socket, std::span<std::byte> into) = 0;
  // Closes a datagram socket: it has no sending direction to shut down.
  virtual void CloseDatagram(Handle socket) = 0;

 protected:
  virtual void Startup() = 0;
  virtual void Cleanup() = 0;

 private:
  int users_ = 0;
};

// Holds the system's socket layer up for as long as it lives: a network client's first base, so
// that a client whose layer cannot be brought up leaves nothing behind.
class SocketLayerUse {
 public:
  explicit SocketLayerUse(SocketApi& sockets) : sockets_(sockets) { sockets_.Acquire(); }
  ~SocketLayerUse() { sockets_.Release(); }
  SocketLayerUse(const SocketLayerUse&) = delete;
  SocketLayerUse& operator=(const SocketLayerUse&) = delete;

 private:
  SocketApi& sockets_;
};
