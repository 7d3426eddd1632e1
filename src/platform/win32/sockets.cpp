#include "platform/win32/sockets.h"

// Windows Sockets before windows.h, which would otherwise bring in the old sockets header.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

#include "net/error_codes.h"
#include "net/errors.h"
#include "net/socket_address.h"
#include "platform/win32/system_library.h"
#include "platform/win32/text.h"

namespace {

constexpr const char* kLibrary = "WS2_32.DLL";

// The functions the client needs, looked up by name in the loaded library.
struct Winsock {
  decltype(&::WSAStartup) startup;
  decltype(&::WSACleanup) cleanup;
  decltype(&::WSAGetLastError) lastError;
  decltype(&::GetAddrInfoW) getAddrInfo;
  decltype(&::FreeAddrInfoW) freeAddrInfo;
  decltype(&::GetNameInfoW) getNameInfo;
  decltype(&::inet_pton) inetPton;
  decltype(&::inet_ntop) inetNtop;
  decltype(&::socket) socket;
  decltype(&::ioctlsocket) ioctlsocket;
  decltype(&::connect) connect;
  decltype(&::getsockopt) getsockopt;
  decltype(&::setsockopt) setsockopt;
  decltype(&::select) select;
  decltype(&::recv) recv;
  decltype(&::WSARecv) wsaRecv;
  decltype(&::WSAGetOverlappedResult) overlappedResult;
  decltype(&::send) send;
  decltype(&::shutdown) shutdown;
  decltype(&::closesocket) closesocket;
};

// A set of sockets for select, of any size. Windows Sockets reads a set's count and that many
// sockets after it, so a set may hold more than FD_SETSIZE (64, the size of the fd_set type, whose
// FD_SET drops every socket beyond) where it is made with room for them: here the count takes the
// first SOCKET's place and the sockets follow, as in fd_set.
class SocketSet {
 public:
  explicit SocketSet(std::span<const SocketApi::Handle> sockets) : slots_(sockets.size() + 1) {
    static_assert(offsetof(fd_set, fd_array) == sizeof(SOCKET));
    reinterpret_cast<fd_set*>(slots_.data())->fd_count = static_cast<u_int>(sockets.size());
    std::copy(sockets.begin(), sockets.end(), slots_.begin() + 1);
  }
  fd_set* Set() { return reinterpret_cast<fd_set*>(slots_.data()); }
  // Whether socket is in the set as select left it. FD_ISSET's helper would make the program
  // import WS2_32.DLL at load time.
  bool Contains(SOCKET socket) {
    const auto begin = slots_.begin() + 1;
    const auto end = begin + Set()->fd_count;
    return std::find(begin, end, socket) != end;
  }

 private:
  std::vector<SOCKET> slots_;
};

timeval LimitOf(int timeoutMs) {
  return {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
}

class WinsockSockets final : public SocketApi {
 public:
  void Startup() override {
    if (library_ == nullptr) {
      library_ = LoadLibraryA(kLibrary);
      if (library_ == nullptr) throw EIdWS2StubError(kLibrary, SystemMessage(GetLastError()));
      Find(library_, "WSAStartup", ws_.startup);
      Find(library_, "WSACleanup", ws_.cleanup);
      Find(library_, "WSAGetLastError", ws_.lastError);
      Find(library_, "GetAddrInfoW", ws_.getAddrInfo);
      Find(library_, "FreeAddrInfoW", ws_.freeAddrInfo);
      Find(library_, "GetNameInfoW", ws_.getNameInfo);
      Find(library_, "inet_pton", ws_.inetPton);
      Find(library_, "inet_ntop", ws_.inetNtop);
      Find(library_, "socket", ws_.socket);
      Find(library_, "ioctlsocket", ws_.ioctlsocket);
      Find(library_, "connect", ws_.connect);
      Find(library_, "getsockopt", ws_.getsockopt);
      Find(library_, "setsockopt", ws_.setsockopt);
      Find(library_, "select", ws_.select);
      Find(library_, "recv", ws_.recv);
      Find(library_, "WSARecv", ws_.wsaRecv);
      Find(library_, "WSAGetOverlappedResult", ws_.overlappedResult);
      Find(library_, "send", ws_.send);
      Find(library_, "shutdown", ws_.shutdown);
      Find(library_, "closesocket", ws_.closesocket);
    }
    WSADATA data{};
    if (ws_.startup == nullptr || ws_.startup(MAKEWORD(2, 2), &data) != 0) {
      throw EIdStackInitializationFailed();
    }
    received_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (received_ == nullptr) {
      ws_.cleanup();
      throw EIdStackInitializationFailed();
    }
  }

  void Cleanup() override {
    CloseHandle(received_);
    received_ = nullptr;
    ws_.cleanup();
  }

  // An address is taken as it stands, without the resolver; the resolver looks up names and sorts
  // what it finds by the system's address selection rules (RFC 6724, with its prefix policies). Its
  // wide form takes a name in any script and looks it up by its ASCII form (IDNA), as Windows 8 on
  // does.
  int Resolve(const std::string& name, std::vector<Address>& addresses) override {
    if (auto literal =
            LiteralAddressOf<sockaddr_in, sockaddr_in6>(name, AF_INET, AF_INET6, ws_.inetPton)) {
      addresses.push_back(std::move(*literal));
      return 0;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    if (const int error = ws_.getAddrInfo(WideFromUtf8(name).c_str(), nullptr, &hints, &found)) {
      return error;
    }
    addresses = AddressesOf(found, AF_INET6, [this](const ADDRINFOW& entry) {
      wchar_t text[NI_MAXHOST] = {};
      ws_.getNameInfo(entry.ai_addr, static_cast<socklen_t>(entry.ai_addrlen), text, NI_MAXHOST,
                      nullptr, 0, NI_NUMERICHOST);
      return Utf8FromWide(text);
    });
    ws_.freeAddrInfo(found);
    return 0;
  }

  bool IsIpv6Address(const std::string& text) override {
    in6_addr address{};
    return ws_.inetPton(AF_INET6, text.c_str(), &address) == 1;
  }

  int OpenStream(const Address& to, Handle& socket) override {
    return Open(to, SOCK_STREAM, IPPROTO_TCP, socket);
  }

  // Non-blocking, so that several connects can be waited for at once (a datagram socket is so
  // from its making).
  int StartConnect(Handle socket, const Address& to, std::uint16_t port) override {
    u_long nonBlocking = 1;
    ws_.ioctlsocket(Native(socket), FIONBIO, &nonBlocking);
    const SocketAddress remote = SocketAddressOf(to, port);
    if (ws_.connect(Native(socket), reinterpret_cast<const sockaddr*>(remote.bytes.data()),
                    remote.length) == 0) {
      return 0;
    }
    const int error = ws_.lastError();
    return error == WSAEWOULDBLOCK ? 0 : error;
  }

  // A host's one address: Windows' own blocking connect, which gives up by itself after about
  // 21 s (its SYN retries), as the Time protocol's client has always connected. It costs the
  // system two calls fewer than a connect under way and a select for it (under Wine, each a round
  // trip to its server). The socket stays blocking: the receive's overlapped wait does not mind.
  int Connect(Handle socket, const Address& to, std::uint16_t port, int /*timeoutMs*/) override {
    const SocketAddress remote = SocketAddressOf(to, port);
    return ws_.connect(Native(socket), reinterpret_cast<const sockaddr*>(remote.bytes.data()),
                       remote.length) == 0
               ? 0
               : ws_.lastError();
  }

  // A connect that stands shows in the writable set, one that failed in the set of exceptions.
  // Windows also gives up an unanswered connect by itself, after about 21 s (its SYN retries).
  std::optional<ConnectEnd> WaitForConnect(std::span<const Handle> sockets,
                                           int timeoutMs) override {
    SocketSet connected(sockets), failed(sockets);
    timeval limit = LimitOf(timeoutMs);
    const int ready =
        ws_.select(0, nullptr, connected.Set(), failed.Set(), timeoutMs > 0 ? &limit : nullptr);
    if (ready == SOCKET_ERROR) return ConnectEnd{0, ws_.lastError()};
    if (ready == 0) return std::nullopt;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      const SOCKET s = Native(sockets[i]);
      if (failed.Contains(s)) {
        int error = 0;
        int length = sizeof error;
        ws_.getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        return ConnectEnd{i, error};
      }
      if (connected.Contains(s)) return ConnectEnd{i, 0};
    }
    return std::nullopt;
  }

  // An overlapped receive: what has arrived is taken at once, and otherwise the receive stays
  // under way while the thread waits for its event, so a wait costs the system one call, as a
  // blocking receive does (a select, then a receive, made the exchange 1.5 times a bare blocking
  // client's under Wine). At the limit the receive is cancelled; bytes that came as it ended are
  // taken all the same.
  Result Receive(Handle socket, std::span<std::byte> into, int timeoutMs) override {
    WSABUF buffer{static_cast<ULONG>(into.size()), reinterpret_cast<char*>(into.data())};
    WSAOVERLAPPED underWay{};
    underWay.hEvent = received_;
    DWORD count = 0, flags = 0;
    if (ws_.wsaRecv(Native(socket), &buffer, 1, &count, &flags, &underWay, nullptr) == 0) {
      return {0, count};
    }
    if (const int error = ws_.lastError(); error != WSA_IO_PENDING) return {error, 0};
    const bool inTime = WaitForSingleObject(received_, timeoutMs > 0 ? static_cast<DWORD>(timeoutMs)
                                                                     : INFINITE) == WAIT_OBJECT_0;
    if (!inTime) CancelIoEx(reinterpret_cast<HANDLE>(Native(socket)), &underWay);
    if (!ws_.overlappedResult(Native(socket), &underWay, &count, TRUE, &flags)) {
      const int error = ws_.lastError();
      if (!inTime && error == WSA_OPERATION_ABORTED) return {0, 0, true};
      return {error, 0};
    }
    return {0, count};
  }

  void ShutdownAndClose(Handle socket) override {
    ws_.shutdown(Native(socket), SD_SEND);
    ws_.closesocket(Native(socket));
  }

  // Its connect (StartConnect) sends nothing: it fixes the peer, whose datagrams alone the socket
  // takes, and binds the local end to a fresh port. Its receive buffer has room for a burst of
  // datagrams before the reply (Windows gives 64 KiB, Wine the host's default): the reply behind a
  // thousand strays is still there to be taken.
  int OpenDatagram(const Address& to, Handle& socket) override {
    const int error = Open(to, SOCK_DGRAM, IPPROTO_UDP, socket);
    if (error == 0) {
      // A receive takes what has come without a wait.
      u_long nonBlocking = 1;
      ws_.ioctlsocket(Native(socket), FIONBIO, &nonBlocking);
      const int room = kDatagramBufferBytes;
      ws_.setsockopt(Native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room),
                     sizeof room);
    }
    return error;
  }

  int SendDatagram(Handle socket, std::span<const std::byte> datagram) override {
    const int sent = ws_.send(Native(socket), reinterpret_cast<const char*>(datagram.data()),
                              static_cast<int>(datagram.size()), 0);
    return sent == SOCKET_ERROR ? ws_.lastError() : 0;
  }

  // A refusal (the port unreachable): Windows makes the socket readable, and its receive fails
  // with a reset. Wine tells it to neither select nor recv, only as the socket's error (SO_ERROR,
  // which a read leaves as it is), so the wait looks at that too, before it waits and every
  // kErrorLookMs while it does.
  DatagramWait WaitForDatagram(std::span<const Handle> sockets, int timeoutMs) override {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
      for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (ErrorOf(Native(sockets[i])) != 0) return {i};
      }
      int sliceMs = kErrorLookMs;
      if (timeoutMs > 0) {
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return {};
        sliceMs = static_cast<int>(std::min<decltype(left)>(left, kErrorLookMs));
      }
      SocketSet readable(sockets), failed(sockets);
      timeval limit = LimitOf(sliceMs);
      const int ready = ws_.select(0, readable.Set(), nullptr, failed.Set(), &limit);
      if (ready == SOCKET_ERROR) return {std::nullopt, ws_.lastError()};
      for (std::size_t i = 0; ready > 0 && i < sockets.size(); ++i) {
        if (readable.Contains(Native(sockets[i])) || failed.Contains(Native(sockets[i]))) {
          return {i};
        }
      }
    }
  }

  void CloseDatagram(Handle socket) override { ws_.closesocket(Native(socket)); }

  int SendStream(Handle socket, std::span<const std::uint8_t> bytes, int timeoutMs) {
    using namespace std::chrono;
    const SOCKET s = Native(socket);
    const DWORD on = 1;
    ws_.setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    while (!bytes.empty()) {
      const int sent = ws_.send(s, reinterpret_cast<const char*>(bytes.data()),
                                static_cast<int>(bytes.size()), 0);
      if (sent != SOCKET_ERROR) {
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
        continue;
      }
      if (const int error = ws_.lastError(); error != WSAEWOULDBLOCK) return error;
      const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
      if (left <= 0) return wsa::kTimedOut;
      const Handle one[] = {socket};
      SocketSet writable(one);
      timeval limit = LimitOf(static_cast<int>(left));
      if (ws_.select(0, nullptr, writable.Set(), nullptr, &limit) == SOCKET_ERROR) {
        return ws_.lastError();
      }
    }
    return 0;
  }

  std::vector<std::uint8_t> AddressBytes(const std::string& text) {
    std::uint8_t bytes[16];
    if (ws_.inetPton(AF_INET, text.c_str(), bytes) == 1) return {bytes, bytes + 4};
    if (ws_.inetPton(AF_INET6, text.c_str(), bytes) == 1) return {bytes, bytes + 16};
    return {};
  }

  std::string AddressText(std::span<const std::uint8_t> bytes) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (bytes.size() == 4 || bytes.size() == 16) {
      ws_.inetNtop(bytes.size() == 4 ? AF_INET : AF_INET6, bytes.data(), text, sizeof text);
    }
    return text;
  }

  // On a datagram socket Windows reports a port unreachable (the peer's refusal) as a reset; a
  // datagram larger than into arrives cut, with WSAEMSGSIZE.
  Result ReceiveDatagram(Handle socket, std::span<std::byte> into) override {
    const int count = ws_.recv(Native(socket), reinterpret_cast<char*>(into.data()),
                               static_cast<int>(into.size()), 0);
    if (count != SOCKET_ERROR) return {0, static_cast<std::size_t>(count)};
    int error = ws_.lastError();
    if (error == WSAEWOULDBLOCK && ErrorOf(Native(socket)) != 0) error = ErrorOf(Native(socket));
    switch (error) {
      case WSAECONNRESET:
      case WSAECONNREFUSED:
        return {wsa::kConnectionRefused, 0};
      case WSAEMSGSIZE:
        return {0, into.size()};
      default:
        return {error, 0};
    }
  }

 private:
  static SOCKET Native(Handle socket) { return static_cast<SOCKET>(socket); }

  // A socket of to's family that does not block. An IPv6 one takes IPv4 addresses in IPv6's form
  // (::ffff:192.0.2.1) too, as on Linux: Windows makes it IPv6 only unless told.
  int Open(const Address& to, int type, int protocol, Handle& socket) {
    const SOCKET s = ws_.socket(to.ipv6 ? AF_INET6 : AF_INET, type, protocol);
    if (s == INVALID_SOCKET) return ws_.lastError();
    if (to.ipv6) {
      const DWORD both = 0;
      ws_.setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&both),
                     sizeof both);
    }
    socket = static_cast<Handle>(s);
    return 0;
  }

  // The error the system holds for the socket (SO_ERROR): 0 where none.
  int ErrorOf(SOCKET socket) {
    int error = 0;
    int length = sizeof error;
    ws_.getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    return error;
  }

  // How often a wait for datagrams looks at the sockets' errors, in milliseconds.
  static constexpr int kErrorLookMs = 50;
  // A datagram socket's receive buffer: a thousand small datagrams, each with the system's own
  // bookkeeping of up to a kilobyte.
  static constexpr int kDatagramBufferBytes = 1 << 20;

  HMODULE library_ = nullptr;
  Winsock ws_{};
  HANDLE received_ = nullptr;  // the event of a receive under way, from Startup to Cleanup
};

WinsockSockets& TheSockets() {
  static WinsockSockets sockets;
  return sockets;
}

}  // namespace

SocketApi& WinsockSocketApi() {
  return TheSockets();
}

int WinsockSendStream(SocketApi::Handle socket, std::span<const std::uint8_t> bytes,
                      int timeoutMs) {
  return TheSockets().SendStream(socket, bytes, timeoutMs);
}

std::vector<std::uint8_t> WinsockAddressBytes(const std::string& text) {
  return TheSockets().AddressBytes(text);
}

std::string WinsockAddressText(std::span<const std::uint8_t> bytes) {
  return TheSockets().AddressText(bytes);
}
