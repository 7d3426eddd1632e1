// One NTP query on loopback against a bare SNTP client written in plain C calls (bare_sntp.h),
// measured in alternating pairs; prints, over batches of pairs, the spread of each side's median
// and of their ratio.

#include "bare_sntp.h"  // the system's sockets first: Windows wants them before windows.h

#include "real_system.h"
#include "spread.h"
#include "timeproto/sntp_client.h"

int main() {
  LoopbackNtpServer server({LoopbackNtpServer::Answer()});
  TSntpClient client(nullptr, RealNtp());
  client.Host = "127.0.0.1";
  client.Port = server.Port();

  ComparePairs(
      {"one query to 127.0.0.1", "TSntpClient::Query's median", "the bare SNTP client's median",
       " (target at most 1.10)", 8, 250},
      [&] { client.Query(); }, [&] { bare::Query(server.Port()); });
  return 0;
}
