// The SNTP client on the system's own sockets against the scripted NTP server on loopback, whose
// clock is the system's moved by each reply's offset: what counts, what is passed over, and how a
// query ends.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "net/errors.h"
#include "ntp_server.h"
#include "real_system.h"
#include "sandbox_check.h"
#include "time_server.h"
#include "timeproto/sntp_client.h"

namespace {

using namespace std::chrono_literals;
using Server = LoopbackNtpServer;

// What one query gave: a time (its offset), no usable one (why), or the error's text.
struct Asked {
  bool answered = false;
  std::chrono::nanoseconds offset{};
  std::string why;
  std::string error;
};

// timeoutMs: the wait after the request, shorter than the client's own where only silence comes.
Asked Query(const std::string& host, std::uint16_t port,
            int timeoutMs = TSntpClient::kDefaultTimeoutMs) {
  TSntpClient client(nullptr, RealNtp());
  client.Host = host;
  client.Port = port;
  client.Timeout = timeoutMs;
  Asked asked;
  try {
    asked.answered = client.Query();
  } catch (const EIdException& error) {
    asked.error = error.Message;
  }
  asked.offset = client.Offset;
  asked.why = client.WhyNoTime;
  return asked;
}

class SntpLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InSandbox()) GTEST_SKIP() << "needs the sandbox's own network: tests/sandbox";
  }
};

// The server's clock ahead of the system's, or behind it: the offset is the server's, to within
// the milliseconds that loopback and a busy machine take.
TEST_F(SntpLoopback, TheOffsetIsTheServersClockAgainstOurs) {
  for (const auto ahead : {2600ms, -1500ms, 0ms}) {
    Server server({Server::Answer(ahead)});
    const Asked asked = Query("127.0.0.1", server.Port());
    EXPECT_TRUE(asked.answered) << ahead.count() << " ms: " << asked.error;
    // Loopback and a busy machine take milliseconds; the cases lie seconds apart.
    EXPECT_LT(std::abs((asked.offset - ahead).count()), 200'000'000) << ahead.count() << " ms";
    EXPECT_EQ(server.Requests(), 1) << ahead.count() << " ms";
  }
  Server v6({Server::Answer(2600ms)}, 0, "::1");
  const Asked overV6 = Query("[::1]", v6.Port());
  EXPECT_TRUE(overV6.answered) << overV6.error;
}

// A datagram that answers no request comes first and is passed over: the real reply after it is
// taken. Alone, such a datagram is silence.
TEST_F(SntpLoopback, WhatAnswersNoRequestIsPassedOver) {
  const auto changed = [](void (*change)(Server::Reply&)) {
    Server::Reply reply = Server::Answer(3000ms);
    change(reply);
    return reply;
  };
  struct {
    const char* name;
    Server::Reply reply;
  } const cases[] = {
      {"another nonce", changed([](Server::Reply& r) { r.echoNonce = false; })},
      {"47 bytes", changed([](Server::Reply& r) { r.size = 47; })},
      {"in client mode", changed([](Server::Reply& r) { r.mode = 3; })},
  };
  for (const auto& c : cases) {
    Server::Reply real = Server::Answer(2600ms);
    real.pauseMs = 100;
    Server first({c.reply, real});
    const Asked asked = Query("127.0.0.1", first.Port());
    EXPECT_TRUE(asked.answered) << c.name << ": " << asked.error;
    EXPECT_LT(std::abs((asked.offset - 2600ms).count()), 200'000'000) << c.name;

    Server alone({c.reply});
    EXPECT_EQ(Query("127.0.0.1", alone.Port(), 500).error, "Zeitüberschreitung beim Lesen")
        << c.name;
  }
}

// A burst of datagrams from the server's address before its reply loses no reply: the socket has
// room for them, and the client takes them as fast as they come.
TEST_F(SntpLoopback, ABurstOfDatagramsLosesNoReply) {
  Server::Reply stray = Server::Answer(3000ms);
  stray.echoNonce = false;
  std::vector<Server::Reply> script(1000, stray);
  script.push_back(Server::Answer(2600ms));
  Server server(script);
  const Asked asked = Query("127.0.0.1", server.Port());
  EXPECT_TRUE(asked.answered) << asked.error;
  EXPECT_LT(std::abs((asked.offset - 2600ms).count()), 200'000'000);
}

// The server's answer that fails a check gives no time from it, and no other datagram after it
// is taken from that address: the next address is asked (here there is none).
TEST_F(SntpLoopback, AServersAnswerThatFailsACheckGivesNoTime) {
  const auto changed = [](void (*change)(Server::Reply&)) {
    Server::Reply reply = Server::Answer(3'600'000ms);
    change(reply);
    return reply;
  };
  struct {
    const char* name;
    Server::Reply reply;
    const char* why;
  } const cases[] = {
      {"version 5", changed([](Server::Reply& r) { r.version = 5; }), "sent a version 5 reply"},
      {"version 0", changed([](Server::Reply& r) { r.version = 0; }), "sent a version 0 reply"},
      {"a stratum of 16", changed([](Server::Reply& r) { r.stratum = 16; }),
       "sent a reply of stratum 16 (not synchronised)"},
      {"no receive timestamp", changed([](Server::Reply& r) { r.zeroReceive = true; }),
       "sent a reply without a receive timestamp"},
      {"no transmit timestamp", changed([](Server::Reply& r) { r.zeroTransmit = true; }),
       "sent a reply without a transmit timestamp"},
      {"a negative delay", changed([](Server::Reply& r) { r.held = 5000ms; }),
       "sent a reply with a negative delay"},
      {"the transmit timestamp 20 s before the receive timestamp",
       changed([](Server::Reply& r) { r.held = -20000ms; }),
       "sent a reply whose transmit timestamp is before its receive timestamp"},
      {"root delay and dispersion of 3 s each",
       changed([](Server::Reply& r) { r.rootDelay = r.rootDispersion = 3000ms; }),
       "sent a reply whose root distance exceeds 1.5 s"},
  };
  for (const auto& c : cases) {
    Server::Reply real = Server::Answer(2600ms);
    real.pauseMs = 100;
    Server server({c.reply, real});
    const Asked asked = Query("127.0.0.1", server.Port());
    EXPECT_FALSE(asked.answered) << c.name;
    EXPECT_EQ(asked.error, "") << c.name;
    EXPECT_EQ(asked.why, std::string("127.0.0.1 ") + c.why) << c.name;
  }
}

// A kiss-o'-death and a server out of synchronisation give no time, and say why; silence is the
// read time-out; a port where nobody listens refuses.
TEST_F(SntpLoopback, HowAQueryEndsWithoutATime) {
  {
    Server kiss({Server::Kiss("DENY")});
    const Asked asked = Query("127.0.0.1", kiss.Port());
    EXPECT_FALSE(asked.answered);
    EXPECT_EQ(asked.error, "");
    EXPECT_EQ(asked.why, "127.0.0.1 refused the query (kiss code DENY)");
  }
  {
    Server::Reply unsynchronised = Server::Answer();
    unsynchronised.leap = 3;
    Server server({unsynchronised});
    const Asked asked = Query("127.0.0.1", server.Port());
    EXPECT_FALSE(asked.answered);
    EXPECT_EQ(asked.why, "127.0.0.1 says its clock is not synchronised (leap indicator 3)");
  }
  {
    Server silent({});
    const Asked asked = Query("127.0.0.1", silent.Port());
    EXPECT_EQ(asked.error, "Zeitüberschreitung beim Lesen");
    EXPECT_EQ(silent.Requests(), 3);  // asked again 2 s and 6 s after the first
  }
  EXPECT_EQ(Query("127.0.0.1", RefusingDatagramPort()).error,
            "Socket-Fehler # 10061\r\nVerbindung abgelehnt.");
}

// However a query ends, it leaves no socket open.
TEST_F(SntpLoopback, EveryWayOutClosesTheSockets) {
  Server answering({Server::Answer()}), kiss({Server::Kiss("RATE")}), silent({});
  const std::uint16_t refusing = RefusingDatagramPort();
  const int before = OpenDescriptors();
  for (const std::uint16_t port : {answering.Port(), kiss.Port(), silent.Port(), refusing}) {
    Query("127.0.0.1", port);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
