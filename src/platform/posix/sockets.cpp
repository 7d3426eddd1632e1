#include "platform/posix/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/posix/errno_map.h"

namespace {

class PosixSockets final : public SocketApi {
 public:
  void Startup() override {}
  void Cleanup() override {}

  int Resolve(const std::string& name, Ipv4& address) override {
    in_addr dotted{};
    if (inet_pton(AF_INET, name.c_str(), &dotted) == 1) {
      address = dotted.s_addr;
      return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(name.c_str(), nullptr, &hints, &found)) {
      return WsaErrorOfResolver(error, errno);
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    return 0;
  }

  Handle OpenStream() override {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? kNoSocket : fd;
  }

  int Connect(Handle socket, Ipv4 address, std::uint16_t port) override {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(port);
    int result;
    do {
      result = connect(Fd(socket), reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    } while (result < 0 && errno == EINTR);
    return Checked(result);
  }

  int SetReceiveLimit(Handle socket, int timeoutMs) override {
    const int ms = timeoutMs > 0 ? timeoutMs : 0;  // a zero timeval waits without limit
    const timeval limit{ms / 1000, (ms % 1000) * 1000};
    return Checked(setsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit));
  }

  Result Receive(Handle socket, std::span<std::byte> into) override {
    ssize_t count;
    do {
      count = recv(Fd(socket), into.data(), into.size(), 0);
    } while (count < 0 && errno == EINTR);
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {0, 0, true};
    if (count < 0) return {WsaErrorOf(errno), 0};
    return {0, static_cast<std::size_t>(count)};
  }

  void ShutdownAndClose(Handle socket) override {
    shutdown(Fd(socket), SHUT_WR);
    close(Fd(socket));
  }

 private:
  static int Fd(Handle socket) { return static_cast<int>(socket); }
  static int Checked(int result) { return result < 0 ? WsaErrorOf(errno) : 0; }
};

}  // namespace

SocketApi& PosixSocketApi() {
  static PosixSockets sockets;
  return sockets;
}
