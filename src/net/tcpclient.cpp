#include "net/tcpclient.h"

#include <algorithm>
#include <cctype>

#include "net/connection_race.h"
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

SocketLayerUse::SocketLayerUse(SocketApi& sockets) : sockets_(sockets) {
  sockets_.Acquire();
}

SocketLayerUse::~SocketLayerUse() {
  sockets_.Release();
}

TIdTCPClient::TIdTCPClient(TComponent* owner, SocketApi& sockets, TickCounter& ticks)
    : SocketLayerUse(sockets), TComponent(owner), sockets_(sockets), ticks_(ticks) {}

TIdTCPClient::~TIdTCPClient() {
  Disconnect();
}

void TIdTCPClient::Connect() {
  buffer_.clear();
  read_ = 0;
  std::string name = IsLocalhost(Host) ? "127.0.0.1" : Host;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  std::vector<SocketApi::Address> addresses;
  int error = sockets_.Resolve(name, addresses);
  if (error == 0 && addresses.empty()) error = wsa::kNoData;
  if (error != 0) throw EIdSocketError(error);

  RaceOutcome outcome =
      RaceConnect(sockets_, ticks_, addresses, static_cast<std::uint16_t>(Port), ConnectTimeout);
  if (outcome.socket != SocketApi::kNoSocket) {
    socket_ = outcome.socket;
    return;
  }
  const RaceOutcome::Attempt& furthest = outcome.attempts[outcome.furthest];
  if (!furthest.opened) throw EIdInvalidSocket();
  // The connect binds the local end itself; "in use" means it found no local port.
  if (furthest.error == wsa::kAddressInUse) throw EIdCouldNotBindSocket();
  EIdSocketError failed(furthest.error);
  // A name, not an address: which of its addresses were tried.
  if (addresses.size() > 1 || addresses.front().text != name) {
    failed.Host = Host;
    for (RaceOutcome::Attempt& attempt : outcome.attempts) {
      failed.Attempts.push_back({std::move(attempt.address), attempt.error});
    }
  }
  throw failed;
}

int TIdTCPClient::ReadFromStack(int timeoutMs) {
  if (!Connected()) throw EIdNotConnected();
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
    if (InputBufferSize() > 0) return 0;
    if (peerEnded) throw EIdConnClosedGracefully();
  }
  if (received.error != 0) throw EIdSocketError(received.error);
  return static_cast<int>(received.count);
}

std::uint32_t TIdTCPClient::ReadLongWord() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | std::to_integer<std::uint32_t>(buffer_[read_++]);
  return value;
}

void TIdTCPClient::Disconnect() {
  if (!Connected()) return;
  sockets_.ShutdownAndClose(socket_);
  socket_ = SocketApi::kNoSocket;
}
