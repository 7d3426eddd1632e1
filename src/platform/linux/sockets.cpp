#include "platform/linux/sockets.h"

#include <arpa/inet.h>
#include <langinfo.h>
#include <locale.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "net/error_codes.h"
#include "net/socket_address.h"
#include "platform/linux/socket_errors.h"

namespace {

// The user's character set, from the environment (LC_CTYPE), for this thread while it lives: the
// resolver's IDNA conversion reads a name in it. Where the user's is plain ASCII (no locale set),
// UTF-8, in which a name beyond ASCII surely is. Nothing changes for a name in ASCII.
class UsersCharacterSet {
 public:
  explicit UsersCharacterSet(const std::string& name) {
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      return;
    }
    locale_ = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (locale_ != nullptr && std::strcmp(nl_langinfo_l(CODESET, locale_), "ANSI_X3.4-1968") == 0) {
      freelocale(locale_);
      locale_ = nullptr;
    }
    if (locale_ == nullptr) locale_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (locale_ != nullptr) previous_ = uselocale(locale_);
  }
  ~UsersCharacterSet() {
    if (locale_ == nullptr) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  UsersCharacterSet(const UsersCharacterSet&) = delete;
  UsersCharacterSet& operator=(const UsersCharacterSet&) = delete;

 private:
  locale_t locale_ = nullptr;
  locale_t previous_ = nullptr;
};

class PosixSockets final : public SocketApi {
 public:
  void Startup() override {}
  void Cleanup() override {}

  // An address is taken as it stands (one with a zone, fe80::1%eth0, goes through the resolver,
  // which knows the interface's number). The resolver looks up names and sorts what it finds by
  // the address selection rules (RFC 6724, with /etc/gai.conf), asked for every address there is
  // (not only those of the families this machine has an address of: AI_ADDRCONFIG would take
  // ::1 from a name whose only address it is). A name in another script goes by its ASCII form
  // (AI_IDN), read in the user's character set, or in UTF-8 where the user's is plain ASCII.
  int Resolve(const std::string& name, std::vector<Address>& addresses) override {
    if (auto literal =
            LiteralAddressOf<sockaddr_in, sockaddr_in6>(name, AF_INET, AF_INET6, inet_pton)) {
      addresses.push_back(std::move(*literal));
      return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_IDN;
    addrinfo* found = nullptr;
    const UsersCharacterSet characters(name);
    if (const int error = getaddrinfo(name.c_str(), nullptr, &hints, &found)) {
      return WsaErrorOfResolver(error, errno);
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    addresses = AddressesOf(found, AF_INET6, [](const addrinfo& entry) {
      char text[NI_MAXHOST] = {};
      getnameinfo(entry.ai_addr, entry.ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
      return std::string(text);
    });
    return 0;
  }

  bool IsIpv6Address(const std::string& text) override {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
  }

  // The socket never blocks: every wait is a poll with its own limit, exact to the millisecond,
  // which a signal interrupts without ending it.
  int OpenStream(const Address& to, Handle& socket) override {
    const int fd = ::socket(to.ipv6 ? AF_INET6 : AF_INET,
                            SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return WsaErrorOf(errno);
    socket = fd;
    return 0;
  }

  // The connect goes on in the kernel while the client waits for it.
  int StartConnect(Handle socket, const Address& to, std::uint16_t port) override {
    const SocketAddress remote = SocketAddressOf(to, port);
    if (connect(Fd(socket), reinterpret_cast<const sockaddr*>(remote.bytes.data()),
                static_cast<socklen_t>(remote.length)) == 0) {
      return 0;
    }
    return errno == EINPROGRESS ? 0 : ConnectError(errno);
  }

  // A signal interrupts only the wait, where a second connect would only report that the first
  // is under way.
  std::optional<ConnectEnd> WaitForConnect(std::span<const Handle> sockets,
                                           int timeoutMs) override {
    std::vector<pollfd> writable;
    for (const Handle socket : sockets) writable.push_back({Fd(socket), POLLOUT, 0});
    const int ready = WaitFor(writable, timeoutMs);
    if (ready < 0) return ConnectEnd{0, WsaErrorOf(errno)};
    if (ready == 0) return std::nullopt;
    const auto ended = std::find_if(writable.begin(), writable.end(),
                                    [](const pollfd& watched) { return watched.revents != 0; });
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(ended->fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
    return ConnectEnd{static_cast<std::size_t>(ended - writable.begin()),
                      error == 0 ? 0 : ConnectError(error)};
  }

  // What has arrived already is taken at once; only when nothing has does it wait.
  Result Receive(Handle socket, std::span<std::byte> into, int timeoutMs) override {
    for (bool waited = false;; waited = true) {
      const ssize_t count = recv(Fd(socket), into.data(), into.size(), 0);
      if (count >= 0) return {0, static_cast<std::size_t>(count)};
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || waited) return {WsaErrorOf(errno), 0};
      pollfd readable{Fd(socket), POLLIN, 0};
      if (const int ready = WaitFor({&readable, 1}, timeoutMs); ready <= 0) {
        return ready == 0 ? Result{0, 0, true} : Result{WsaErrorOf(errno), 0};
      }
    }
  }

  void ShutdownAndClose(Handle socket) override {
    shutdown(Fd(socket), SHUT_WR);
    close(Fd(socket));
  }

  // Its connect (StartConnect) sends nothing: it fixes the peer, so that the kernel drops what any
  // other address or port sends, and binds the local end to a fresh port. Its receive buffer has
  // room for a burst of datagrams before the reply, also while a busy machine keeps the program
  // from taking them (the kernel holds it to net.core.rmem_max).
  int OpenDatagram(const Address& to, Handle& socket) override {
    const int fd = ::socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            IPPROTO_UDP);
    if (fd < 0) return WsaErrorOf(errno);
    constexpr int kRoom = 1 << 20;  // a thousand small datagrams, with the kernel's bookkeeping
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kRoom, sizeof kRoom);
    constexpr int kOn = 1;  // each datagram stamped as it arrives, for its age
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &kOn, sizeof kOn);
    socket = fd;
    return 0;
  }

  int SendDatagram(Handle socket, std::span<const std::byte> datagram) override {
    for (;;) {
      if (send(Fd(socket), datagram.data(), datagram.size(), 0) >= 0) return 0;
      if (errno != EINTR) return WsaErrorOf(errno);
    }
  }

  // A refusal (ICMP port unreachable) shows as an error on the socket, which poll reports.
  DatagramWait WaitForDatagram(std::span<const Handle> sockets, int timeoutMs) override {
    std::vector<pollfd> readable;
    for (const Handle socket : sockets) readable.push_back({Fd(socket), POLLIN, 0});
    const int ready = WaitFor(readable, timeoutMs);
    if (ready < 0) return {std::nullopt, WsaErrorOf(errno)};
    if (ready == 0) return {};
    const auto first = std::find_if(readable.begin(), readable.end(),
                                    [](const pollfd& watched) { return watched.revents != 0; });
    return {static_cast<std::size_t>(first - readable.begin())};
  }

  void CloseDatagram(Handle socket) override { close(Fd(socket)); }

  // The kernel's stamp of the arrival (SO_TIMESTAMPNS) against its clock now gives the datagram's
  // age. The clock is read from the kernel itself, as it stamped: a library that stands in for
  // the clock (the tests' shim) moves what the program reads, not the stamps.
  Result ReceiveDatagram(Handle socket, std::span<std::byte> into) override {
    for (;;) {
      iovec bytes{into.data(), into.size()};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
      msghdr message{};
      message.msg_iov = &bytes;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t count = recvmsg(Fd(socket), &message, 0);
      if (count < 0) {
        if (errno == EINTR) continue;
        return {WsaErrorOf(errno), 0};
      }
      Result result{0, static_cast<std::size_t>(count)};
      for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
           header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec arrived{}, now{};
        std::memcpy(&arrived, CMSG_DATA(header), sizeof arrived);
        syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
        result.ageNs =
            (now.tv_sec - arrived.tv_sec) * 1'000'000'000LL + now.tv_nsec - arrived.tv_nsec;
      }
      return result;
    }
  }

 private:
  static int Fd(Handle socket) { return static_cast<int>(socket); }

  // Linux's answer when the connect's own bind finds no local port left is EADDRNOTAVAIL.
  static int ConnectError(int error) {
    return error == EADDRNOTAVAIL ? wsa::kAddressInUse : WsaErrorOf(error);
  }

  // poll until an event or the limit (none when 0 or below), the limit kept across signals: the
  // number of descriptors with events, 0 when the limit passed, -1 with errno on failure.
  static int WaitFor(std::span<pollfd> what, int timeoutMs) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
      int wait = -1;
      if (timeoutMs > 0) {
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        wait = static_cast<int>(std::max<decltype(left)>(left, 0));
      }
      const int ready = poll(what.data(), what.size(), wait);
      if (ready >= 0 || errno != EINTR) return ready;
    }
  }
};

}  // namespace

SocketApi& PosixSocketApi() {
  static PosixSockets sockets;
  return sockets;
}
