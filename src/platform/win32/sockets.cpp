#include "platform/win32/sockets.h"

// Windows Sockets before windows.h, which would otherwise bring in the old sockets header.
#include <winsock2.h>

#include <windows.h>

#include <cstring>

#include "platform/net/errors.h"
#include "platform/win32/text.h"

namespace {

constexpr const char* kLibrary = "WS2_32.DLL";

// The functions the client needs, looked up by name in the loaded library.
struct Winsock {
  decltype(&::WSAStartup) startup;
  decltype(&::WSACleanup) cleanup;
  decltype(&::WSAGetLastError) lastError;
  decltype(&::gethostbyname) gethostbyname;
  decltype(&::socket) socket;
  decltype(&::connect) connect;
  decltype(&::select) select;
  decltype(&::recv) recv;
  decltype(&::shutdown) shutdown;
  decltype(&::closesocket) closesocket;
};

template <class F>
void Find(HMODULE library, const char* name, F& function) {
  function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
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
      Find(library_, "gethostbyname", ws_.gethostbyname);
      Find(library_, "socket", ws_.socket);
      Find(library_, "connect", ws_.connect);
      Find(library_, "select", ws_.select);
      Find(library_, "recv", ws_.recv);
      Find(library_, "shutdown", ws_.shutdown);
      Find(library_, "closesocket", ws_.closesocket);
    }
    WSADATA data{};
    if (ws_.startup == nullptr || ws_.startup(MAKEWORD(2, 2), &data) != 0) {
      throw EIdStackInitializationFailed();
    }
  }

  void Cleanup() override { ws_.cleanup(); }

  // gethostbyname gives a dotted address back as it stands, without a lookup.
  int Resolve(const std::string& name, Ipv4& address) override {
    const hostent* host = ws_.gethostbyname(name.c_str());
    if (host == nullptr) return ws_.lastError();
    if (host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr) return WSANO_DATA;
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    return 0;
  }

  Handle OpenStream() override {
    const SOCKET s = ws_.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<Handle>(s);
  }

  // Windows gives up an unanswered connect by itself after about 21 s (its SYN retries), the
  // limit the client asks for; the wait is left to it.
  int Connect(Handle socket, Ipv4 address, std::uint16_t port, int /*timeoutMs*/) override {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    // Network byte order by hand: htons would make the program import WS2_32.DLL at load time.
    remote.sin_port = static_cast<u_short>((port >> 8) | ((port & 0xFF) << 8));
    return Checked(
        ws_.connect(Native(socket), reinterpret_cast<const sockaddr*>(&remote), sizeof remote));
  }

  Result Receive(Handle socket, std::span<std::byte> into, int timeoutMs) override {
    // One socket in the set: a result of 1 says it is readable, without FD_ISSET, whose helper
    // would make the program import WS2_32.DLL at load time.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Native(socket), &readable);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int ready = ws_.select(0, &readable, nullptr, nullptr, timeoutMs > 0 ? &limit : nullptr);
    if (ready == SOCKET_ERROR) return {ws_.lastError(), 0};
    if (ready == 0) return {0, 0, true};
    const int count = ws_.recv(Native(socket), reinterpret_cast<char*>(into.data()),
                               static_cast<int>(into.size()), 0);
    if (count == SOCKET_ERROR) return {ws_.lastError(), 0};
    return {0, static_cast<std::size_t>(count)};
  }

  void ShutdownAndClose(Handle socket) override {
    ws_.shutdown(Native(socket), SD_SEND);
    ws_.closesocket(Native(socket));
  }

 private:
  static SOCKET Native(Handle socket) { return static_cast<SOCKET>(socket); }
  int Checked(int result) const { return result == SOCKET_ERROR ? ws_.lastError() : 0; }

  HMODULE library_ = nullptr;
  Winsock ws_{};
};

}  // namespace

SocketApi& WinsockSocketApi() {
  static WinsockSockets sockets;
  return sockets;
}
