/*
 * A TCP client over SocketApi that gathers received bytes in a buffer and reports failures as
 * exceptions. Connect empties the buffer, resolves the host and opens the socket; ReadFromStack
 * appends what arrives, and ReadLongWord consumes it by moving read_ on.
 */
#include "platform/net/tcpclient.h"

#include <algorithm>
#include <cctype>

#include "platform/net/error_codes.h"
#include "platform/net/errors.h"

namespace {

// Ignores case. The second range's end makes equal compare lengths too, so "localhost2" does not
// match. The cast keeps negative char values away from toupper, which is undefined for them.
bool IsLocalhost(const std::string& host) {
  constexpr std::string_view kName = "LOCALHOST";
  return std::equal(host.begin(), host.end(), kName.begin(), kName.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

SocketLayerUse::SocketLayerUse(SocketApi& sockets) : sockets_(sockets) {
  sockets_.Acquire();
}

SocketLayerUse::~SocketLayerUse() {
  sockets_.Release();
}

// As a base class, SocketLayerUse acquires the socket layer before any member exists and releases
// it only after the destructor's body has closed the connection.
TIdTCPClient::TIdTCPClient(TComponent* owner, SocketApi& sockets)
    : SocketLayerUse(sockets), TComponent(owner), sockets_(sockets) {}

TIdTCPClient::~TIdTCPClient() {
  Disconnect();
}

SocketApi::Ipv4 TIdTCPClient::AddressOfHost() {
  SocketApi::Ipv4 address = 0;
  if (const int error = sockets_.Resolve(IsLocalhost(Host) ? "127.0.0.1" : Host, address)) {
    throw EIdSocketError(error);
  }
  return address;
}

void TIdTCPClient::Connect() {
  buffer_.clear();
  read_ = 0;
  const SocketApi::Ipv4 address = AddressOfHost();
  socket_ = sockets_.OpenStream();
  if (socket_ == SocketApi::kNoSocket) throw EIdInvalidSocket();
  if (const int error =
          sockets_.Connect(socket_, address, static_cast<std::uint16_t>(Port), ConnectTimeout)) {
    // Closes the socket just opened, so that a failed attempt does not leave its handle behind.
    Disconnect();
    // The connect binds the local end itself; "in use" means it found no local port.
    if (error == wsa::kAddressInUse) throw EIdCouldNotBindSocket();
    throw EIdSocketError(error);
  }
}

int TIdTCPClient::ReadFromStack(int timeoutMs) {
  if (!Connected()) throw EIdNotConnected();
  // Receives straight into the buffer's tail, then cuts it to what came: with 10 bytes held and 4
  // received it ends at 14. A count of 0 restores the old size.
  const std::size_t before = buffer_.size();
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
    // Bytes still unread come before the news that the connection ended: the caller gets 0 and can
    // use them first.
    if (InputBufferSize() > 0) return 0;
    if (peerEnded) throw EIdConnClosedGracefully();
  }
  if (received.error != 0) throw EIdSocketError(received.error);
  return static_cast<int>(received.count);
}

// Most significant byte first: 00 00 01 02 gives 258. Four unread bytes must already be in the
// buffer.
std::uint32_t TIdTCPClient::ReadLongWord() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | std::to_integer<std::uint32_t>(buffer_[read_++]);
  return value;
}

// Leaves the buffer alone, so bytes received earlier outlive the connection.
void TIdTCPClient::Disconnect() {
  if (!Connected()) return;
  sockets_.ShutdownAndClose(socket_);
  socket_ = SocketApi::kNoSocket;
}
