// One NTP query on loopback against a bare SNTP client written in plain C calls (bare_sntp.h),
// measured in alternating pairs; prints, over batches of pairs, the spread of each side's median
// and of their ratio. On Linux also when a query of 1, 10 and 100 silent addresses gives up,
// against its schedule: 0.25 s after each address, 2.5 s after the last.

#include "bare_sntp.h"  // the system's sockets first: Windows wants them before windows.h

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "net/errors.h"
#include "real_system.h"
#include "spread.h"
#include "timeproto/sntp_client.h"
#ifndef _WIN32
#include "bench_names.h"
#endif

namespace {

#ifndef _WIN32
// The block of loopback addresses that this benchmark's names take.
constexpr int kNameBlock = 2;

// How late a query of silent addresses gives up: a server on each address that never answers.
void GiveUpOfSilentAddresses(const std::vector<int>& counts) {
  if (!AddBenchNames(kNameBlock, counts)) {
    std::printf("silent addresses: not measured (the names could not be added to /etc/hosts)\n");
    return;
  }
  for (const int count : counts) {
    std::vector<std::unique_ptr<LoopbackNtpServer>> silent;
    silent.push_back(std::make_unique<LoopbackNtpServer>(std::vector<LoopbackNtpServer::Reply>{}, 0,
                                                         AddressOf(kNameBlock, count, 1).c_str()));
    const std::uint16_t port = silent.front()->Port();
    for (int i = 2; i <= count; ++i) {
      silent.push_back(std::make_unique<LoopbackNtpServer>(
          std::vector<LoopbackNtpServer::Reply>{}, port, AddressOf(kNameBlock, count, i).c_str()));
    }
    TSntpClient client(nullptr, RealNtp());
    client.Host = NameWith(kNameBlock, count);
    client.Port = port;
    const auto began = std::chrono::steady_clock::now();
    try {
      client.Query();
    } catch (const EIdReadTimeout&) {
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double schedule = 0.25 * (count - 1) + 2.5;
    std::printf(
        "%d silent address%s: gave up after %.3f s, %+.1f ms from its schedule (target "
        "within 10 ms)\n",
        count, count == 1 ? "" : "es", took, (took - schedule) * 1000);
  }
}
#endif

}  // namespace

int main() {
  LoopbackNtpServer server({LoopbackNtpServer::Answer()});
  TSntpClient client(nullptr, RealNtp());
  client.Host = "127.0.0.1";
  client.Port = server.Port();

  ComparePairs(
      {"one query to 127.0.0.1", "TSntpClient::Query's median", "the bare SNTP client's median",
       " (target at most 1.10)", 8, 250},
      [&] { client.Query(); }, [&] { bare::Query(server.Port()); });
#ifndef _WIN32
  GiveUpOfSilentAddresses({1, 10, 100});
#endif
  return 0;
}
