#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/component.h"
#include "base/counter.h"
#include "net/socket_api.h"

// A blocking TCP client with an input buffer. The socket layer comes up before the client joins
// its owner, so a client whose layer cannot be brought up leaves nothing behind.
class TIdTCPClient : private SocketLayerUse, public TComponent {
 public:
  // The largest number of bytes one receive takes from the system.
  static constexpr std::size_t RecvBufferSize = 32768;

  // ticks times the race between a host's addresses.
  TIdTCPClient(TComponent* owner, SocketApi& sockets, TickCounter& ticks);
  ~TIdTCPClient() override;

  // How long a connect waits for the server before it gives up, in milliseconds, from its first
  // attempt: as long as Windows waits by itself (its SYN retries), where other systems would
  // wait minutes.
  static constexpr int kConnectTimeoutMs = 21000;

  std::string Host;
  int Port = 0;
  int ConnectTimeout = kConnectTimeoutMs;

  // Connects to one of Host's addresses, racing them as today's clients do (connection_race.h),
  // and gives up ConnectTimeout after the first attempt began. "LOCALHOST" in any letter case is
  // 127.0.0.1; a dotted IPv4 address or an IPv6 address (also in brackets, as in a URL: [::1]) is
  // used as it stands; any other name is looked up, IPv6 and IPv4. When every address failed,
  // the error is that of the attempt that got furthest. Empties the input buffer.
  void Connect();
  // Waits at most timeoutMs for bytes, then receives once into the input buffer and returns their
  // number. When the peer ended the connection, or the system reports it aborted or shut down,
  // the connection is closed; the result is then 0 if unread bytes remain, otherwise it raises.
  int ReadFromStack(int timeoutMs);
  std::int64_t InputBufferSize() const { return static_cast<std::int64_t>(buffer_.size() - read_); }
  // Takes four unread bytes, most significant first. Call only with at least four unread.
  std::uint32_t ReadLongWord();
  // Harmless when nothing is open. Unread bytes stay until the next connect.
  void Disconnect();
  bool Connected() const { return socket_ != SocketApi::kNoSocket; }
  // The connection's socket, for a protocol that runs its own layer over it (TLS).
  SocketApi::Handle Socket() const { return socket_; }
  // The address of Host that the last connect reached.
  const std::string& PeerAddress() const { return peerAddress_; }

 private:
  SocketApi& sockets_;
  TickCounter& ticks_;
  SocketApi::Handle socket_ = SocketApi::kNoSocket;
  std::string peerAddress_;
  std::vector<std::byte> buffer_;
  std::size_t read_ = 0;  // bytes of buffer_ already consumed
};
