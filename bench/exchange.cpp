// ReadServerTime on loopback against a bare client (connect, read four bytes, close), measured
// in alternating pairs: for an address, and on Linux also for names of 1, 10 and 50 addresses
// whose last holds the server (the others refuse at once); and against a bare client that takes
// the same steps as the client's disconnect (the sending direction shut down before the close).
// Prints, over batches of pairs, the spread of each side's median and of their ratio.

#include "time_server.h"  // the system's sockets first: Windows wants them before windows.h

#include <cstdio>
#include <string>
#include <vector>

#include "real_system.h"
#include "spread.h"
#include "timeproto/idtime.h"
#ifndef _WIN32
#include "bench_names.h"
#endif

namespace {

// How the bare client ends the connection: a close alone, or the sending direction shut down
// first, as the client's disconnect does.
enum class Ending { kClose, kShutdownAndClose };

// Reads the count, however it is cut into pieces, then ends the connection.
void ReadCountAndEnd(NativeSocket fd, Ending ending = Ending::kClose) {
  char count[4];
  int got = 0;
  while (got < static_cast<int>(sizeof count)) {
    const auto n = recv(fd, count + got, static_cast<int>(sizeof count) - got, 0);
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
#ifdef _WIN32
  if (ending == Ending::kShutdownAndClose) shutdown(fd, SD_SEND);
#else
  if (ending == Ending::kShutdownAndClose) shutdown(fd, SHUT_WR);
#endif
  CloseSocket(fd);
}

void BareExchange(std::uint16_t port, Ending ending = Ending::kClose) {
  const NativeSocket fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in server = LoopbackAddress(port);
  connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  ReadCountAndEnd(fd, ending);
}

const std::vector<LoopbackTimeServer::Step> kAnswer = {
    LoopbackTimeServer::Send({0xC4, 0x79, 0x63, 0x45}), LoopbackTimeServer::Close()};

#ifndef _WIN32
// The bare client by name: the resolver, then each address in its order until one connects.
void BareExchangeByName(const char* name, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, std::to_string(port).c_str(), &hints, &found) != 0) return;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    const NativeSocket fd = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (connect(fd, at->ai_addr, static_cast<SocketLength>(at->ai_addrlen)) == 0) {
      ReadCountAndEnd(fd);
      break;
    }
    CloseSocket(fd);
  }
  freeaddrinfo(found);
}

// The address that the resolver gives last for name, where the server goes.
std::string LastAddressOf(const std::string& name) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return {};
  const addrinfo* last = found;
  while (last->ai_next != nullptr) last = last->ai_next;
  char text[INET6_ADDRSTRLEN] = {};
  getnameinfo(last->ai_addr, last->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
  freeaddrinfo(found);
  return text;
}

// The block of loopback addresses that this benchmark's names take.
constexpr int kNameBlock = 1;

void CompareByName(const std::vector<int>& counts) {
  if (!AddBenchNames(kNameBlock, counts)) {
    std::printf("by name: not measured (the names could not be added to /etc/hosts)\n");
    return;
  }
  for (const int count : counts) {
    const std::string name = NameWith(kNameBlock, count);
    const std::string last = LastAddressOf(name);
    LoopbackTimeServer server(kAnswer, 0, last.c_str());
    TIdTime client(nullptr, RealNet());
    client.Host = name;
    client.Port = server.Port();
    const std::string what = "by a name of " + std::to_string(count) + " address" +
                             (count == 1 ? "" : "es") + ", the server on the last";
    ComparePairs(
        {what.c_str(), "ReadServerTime's median", "the bare client's median", "", 9, 150},
        [&] { client.ReadServerTime(); }, [&] { BareExchangeByName(name.c_str(), server.Port()); });
  }
}
#endif

}  // namespace

int main() {
  LoopbackTimeServer server(kAnswer);
  TIdTime client(nullptr, RealNet());
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  ComparePairs(
      {"by address (127.0.0.1)", "ReadServerTime's median", "the bare client's median",
       " (target at most 1.10)", 9, 300},
      [&] { client.ReadServerTime(); }, [&] { BareExchange(server.Port()); });
  ComparePairs(
      {"by address, the bare client's connection shut down before its close",
       "ReadServerTime's median", "the bare client's median", " (target at most 1.05)", 9, 300},
      [&] { client.ReadServerTime(); },
      [&] { BareExchange(server.Port(), Ending::kShutdownAndClose); });
#ifndef _WIN32
  CompareByName({1, 10, 50});
#endif
  return 0;
}
