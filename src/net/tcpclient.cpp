/*
 * Runs a TCP connection over SocketApi: Connect resolves the host and races its addresses,
 * ReadFromStack appends received bytes to buffer_, and ReadLongWord consumes them by moving read_
 * forward. Disconnect leaves the buffer alone, so bytes that came before the end can still be
 * read.
 */
#include "net/tcpclient.h"

#include "net/connection_race.h"
#include "net/error_codes.h"
#include "net/errors.h"
#include "net/host_name.h"

TIdTCPClient::TIdTCPClient(TComponent* owner, SocketApi& sockets, TickCounter& ticks)
    : SocketLayerUse(sockets), TComponent(owner), sockets_(sockets), ticks_(ticks) {}

// The body runs before the SocketLayerUse base releases the layer, so the socket is closed while
// the layer is still held.
TIdTCPClient::~TIdTCPClient() {
  Disconnect();
}

void TIdTCPClient::Connect() {
  buffer_.clear();
  read_ = 0;
  const HostAddresses host = AddressesOfHost(sockets_, Host);
  RaceOutcome outcome = RaceConnect(sockets_, ticks_, host.addresses,
                                    static_cast<std::uint16_t>(Port), ConnectTimeout);
  if (outcome.socket == SocketApi::kNoSocket) {
    RaiseFailure(Host, host.byName, std::move(outcome.attempts));
  }
  socket_ = outcome.socket;
  peerAddress_ = std::move(outcome.address);
}

int TIdTCPClient::ReadFromStack(int timeoutMs) {
  if (!Connected()) throw EIdNotConnected();
  const std::size_t before = buffer_.size();
  // Makes room for a full receive behind the bytes already held, then cuts back to what came: with
  // 10 held and 48 received, the size goes to 32778 and then 58.
  buffer_.resize(before + RecvBufferSize);
  const SocketApi::Result received =
      sockets_.Receive(socket_, std::span(buffer_).subspan(before, RecvBufferSize), timeoutMs);
  buffer_.resize(before + received.count);
  if (received.timedOut) throw EIdReadTimeout();

  const bool peerEnded = received.error == 0 && received.count == 0;
  const bool systemEnded =
      received.error == wsa::kConnectionAborted || received.error == wsa::kShutDown;
  if (peerEnded || systemEnded) {
    Disconnect();
    // Unread bytes go first: the caller gets 0 now, and a further call raises EIdNotConnected.
    if (InputBufferSize() > 0) return 0;
    if (peerEnded) throw EIdConnClosedGracefully();
  }
  if (received.error != 0) throw EIdSocketError(received.error);
  return static_cast<int>(received.count);
}

std::uint32_t TIdTCPClient::ReadLongWord() {
  std::uint32_t value = 0;
  // The bytes 0, 0, 1, 2 give 258.
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | std::to_integer<std::uint32_t>(buffer_[read_++]);
  return value;
}

void TIdTCPClient::Disconnect() {
  if (!Connected()) return;
  sockets_.ShutdownAndClose(socket_);
  socket_ = SocketApi::kNoSocket;
}
