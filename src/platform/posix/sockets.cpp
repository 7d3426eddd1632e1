#include "platform/posix/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "platform/net/error_codes.h"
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

  // The socket never blocks: every wait is a poll with its own limit, exact to the millisecond,
  // which a signal interrupts without ending it.
  Handle OpenStream() override {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd < 0 ? kNoSocket : fd;
  }

  // The connect goes on in the kernel while the client waits for it, with a limit (the system's
  // own is about two minutes); a signal interrupts only the wait, where a second connect would
  // only report that the first is under way.
  int Connect(Handle socket, Ipv4 address, std::uint16_t port, int timeoutMs) override {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(port);
    int error = 0;
    if (connect(Fd(socket), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) < 0) {
      error = errno == EINPROGRESS ? Finished(Fd(socket), timeoutMs) : errno;
    }
    // Linux's answer when the connect's own bind finds no local port left.
    if (error == EADDRNOTAVAIL) return wsa::kAddressInUse;
    return error == 0 ? 0 : WsaErrorOf(error);
  }

  // What has arrived already is taken at once; only when nothing has does it wait.
  Result Receive(Handle socket, std::span<std::byte> into, int timeoutMs) override {
    for (bool waited = false;; waited = true) {
      const ssize_t count = recv(Fd(socket), into.data(), into.size(), 0);
      if (count >= 0) return {0, static_cast<std::size_t>(count)};
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || waited) return {WsaErrorOf(errno), 0};
      pollfd readable{Fd(socket), POLLIN, 0};
      if (const int ready = WaitFor(readable, timeoutMs); ready <= 0) {
        return ready == 0 ? Result{0, 0, true} : Result{WsaErrorOf(errno), 0};
      }
    }
  }

  void ShutdownAndClose(Handle socket) override {
    shutdown(Fd(socket), SHUT_WR);
    close(Fd(socket));
  }

 private:
  static int Fd(Handle socket) { return static_cast<int>(socket); }

  // poll until the event or the limit (none when 0 or below), the limit kept across signals: 1
  // when the event came, 0 when the limit passed, -1 with errno on failure.
  static int WaitFor(pollfd& what, int timeoutMs) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
      int wait = -1;
      if (timeoutMs > 0) {
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        wait = static_cast<int>(std::max<decltype(left)>(left, 0));
      }
      const int ready = poll(&what, 1, wait);
      if (ready >= 0 || errno != EINTR) return ready;
    }
  }

  // The errno value with which a connect in progress ended, ETIMEDOUT after the limit.
  static int Finished(int fd, int timeoutMs) {
    pollfd writable{fd, POLLOUT, 0};
    const int waited = WaitFor(writable, timeoutMs);
    if (waited < 0) return errno;
    if (waited == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
    return error;
  }
};

}  // namespace

SocketApi& PosixSocketApi() {
  static PosixSockets sockets;
  return sockets;
}
