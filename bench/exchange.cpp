// One ReadServerTime on loopback against a bare reference client (connect, read four bytes,
// close), measured side by side; prints the medians and their ratio.

#include "time_server.h"  // the system's sockets first: Windows wants them before windows.h

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "real_system.h"
#include "timeproto/idtime.h"

namespace {

using Clock = std::chrono::steady_clock;

void ReferenceExchange(std::uint16_t port) {
  const NativeSocket fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(port);
  connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  char count[4];
  int got = 0;
  while (got < static_cast<int>(sizeof count)) {
    const auto n = recv(fd, count + got, static_cast<int>(sizeof count) - got, 0);
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  CloseSocket(fd);
}

double Median(std::vector<double> samples) {
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  return samples[samples.size() / 2];
}

template <class F>
double Microseconds(F&& exchange) {
  const auto start = Clock::now();
  exchange();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main() {
  LoopbackTimeServer server(
      {LoopbackTimeServer::Send({0xC4, 0x79, 0x63, 0x45}), LoopbackTimeServer::Close()});
  TIdTime client(nullptr, RealNet());
  client.Host = "127.0.0.1";
  client.Port = server.Port();

  constexpr int kRounds = 3000;
  std::vector<double> ours, reference;
  for (int i = 0; i < kRounds; ++i) {
    // Alternate, so that both see the same machine.
    ours.push_back(Microseconds([&] { client.ReadServerTime(); }));
    reference.push_back(Microseconds([&] { ReferenceExchange(server.Port()); }));
  }
  const double oursMedian = Median(ours);
  const double referenceMedian = Median(reference);
  std::printf("ReadServerTime median: %.1f us\n", oursMedian);
  std::printf("reference client median: %.1f us\n", referenceMedian);
  std::printf("ratio: %.3f (target at most 1.10)\n", oursMedian / referenceMedian);
  return 0;
}
