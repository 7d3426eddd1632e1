// The SNTP client on fake sockets whose datagrams arrive when told, in the fake's own time: one
// request per address, the race between them, which replies count, and how a query ends.

#include "timeproto/sntp_client.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fake_ntp.h"
#include "fake_system.h"
#include "net/errors.h"
#include "sync/datetime.h"

namespace {

using namespace std::chrono_literals;
using Arrival = FakeSockets::Arrival;
using Start = FakeSockets::Start;

// The clock reads 2024-03-15 12:00:02.400 UTC whenever it is read.
const LocalTime kReading{March15At(12, 0, 2, 400), 0};

class SntpClientTest : public ::testing::Test {
 protected:
  SntpClientTest() {
    sockets.addresses = {FakeSockets::V6("2001:db8::1"), FakeSockets::V4("192.0.2.1"),
                         FakeSockets::V6("2001:db8::2")};
    clock.now = kReading;
    client.Host = "time.example";
  }

  // A server 2.6 s ahead of the clock: its reply (changed as the test says) arrives afterMs after
  // the request, 10 ms of them on the way there and 1 ms at the server.
  static FakeSockets::Answering Replies(int afterMs, void (*change)(NtpPacket&) = nullptr) {
    return NtpAnswer(kReading, 2'600'000'000, afterMs, 10, 1, change);
  }
  static FakeSockets::Answering Refused(int afterMs) {
    return [afterMs](const std::vector<unsigned char>&) {
      return std::vector<Arrival>{{afterMs, {}, wsa::kConnectionRefused}};
    };
  }
  // The query's error, or "" when it came to an end without one.
  std::string Query() {
    try {
      answered = client.Query();
    } catch (const EIdException& error) {
      if (const auto* socketError = dynamic_cast<const EIdSocketError*>(&error)) {
        attempts = socketError->Attempts;
      }
      return error.Message;
    }
    return "";
  }
  std::vector<Start> Requests() const {
    std::vector<Start> requests;
    for (const FakeSockets::Sent& sent : sockets.datagrams) {
      requests.push_back({sent.address, sent.atMs});
    }
    return requests;
  }

  FakeSockets sockets;
  FakeSocketTime time{sockets};
  FakeZone zone;
  FakeClock clock;
  TSntpClient client{nullptr, {sockets, clock, time, zone}};
  bool answered = false;
  std::vector<EIdSocketError::Attempt> attempts;
};

TEST_F(SntpClientTest, TheFirstAddressAnswers) {
  sockets.datagramAnswers["2001:db8::1"] = Replies(41);
  EXPECT_EQ(Query(), "");
  ASSERT_TRUE(answered);
  // (2610 + (2611 - 41)) / 2 ms, and a round trip of 41 ms less the server's 1.
  EXPECT_NEAR(static_cast<double>(client.Offset.count()), 2'590'000'000.0, 2.0);
  EXPECT_NEAR(static_cast<double>(client.Delay.count()), 40'000'000.0, 2.0);
  EXPECT_EQ(client.Stratum, 2);
  EXPECT_EQ(client.PeerAddress, "2001:db8::1");
  EXPECT_EQ(Requests(), (std::vector<Start>{{"2001:db8::1", 0}}));
  EXPECT_EQ(sockets.ports, std::vector<std::uint16_t>{123});
  EXPECT_EQ(sockets.open, 0);
}

// Each address is asked at once or 250 ms after the one before; a silent one again 2 s after its
// first request was due and 4 s after its second, each request with a nonce of its own. The query
// gives up 2.5 s after the last request.
TEST_F(SntpClientTest, ASilentAddressIsAskedThreeTimesAndSilenceEndsAtTheLimit) {
  EXPECT_EQ(Query(), "Zeitüberschreitung beim Lesen");
  EXPECT_EQ(Requests(), (std::vector<Start>{{"2001:db8::1", 0},
                                            {"192.0.2.1", 250},
                                            {"2001:db8::2", 500},
                                            {"2001:db8::1", 2000},
                                            {"192.0.2.1", 2250},
                                            {"2001:db8::2", 2500},
                                            {"2001:db8::1", 6000},
                                            {"192.0.2.1", 6250},
                                            {"2001:db8::2", 6500}}));
  EXPECT_EQ(sockets.nowMs, 9000);
  std::set<std::uint64_t> nonces;
  for (const FakeSockets::Sent& sent : sockets.datagrams) {
    EXPECT_EQ(sent.bytes.size(), 48u);
    nonces.insert(NonceOf(sent.bytes));
  }
  EXPECT_EQ(nonces.size(), 9u);
  EXPECT_EQ(sockets.open, 0);
}

// A lost request or reply costs a retry, not the time: the reply to the second request counts,
// and so does a late reply to the first that comes after the second went, its delay its own.
TEST_F(SntpClientTest, AReplyToAnyOfAnAddresssRequestsCounts) {
  sockets.addresses = {FakeSockets::V4("192.0.2.1")};
  int requests = 0;
  const FakeSockets::Answering reply = Replies(41);
  sockets.datagramAnswers["192.0.2.1"] = [&](const std::vector<unsigned char>& sent) {
    return ++requests == 1 ? std::vector<Arrival>{} : reply(sent);
  };
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(answered);
  EXPECT_EQ(client.PeerRequests, 2);
  EXPECT_EQ(sockets.nowMs, 2041);
  EXPECT_NEAR(static_cast<double>(client.Delay.count()), 40'000'000.0, 2.0);

  requests = 0;
  sockets.nowMs = 0;
  sockets.datagrams.clear();
  const FakeSockets::Answering late = Replies(2100);
  sockets.datagramAnswers["192.0.2.1"] = [&](const std::vector<unsigned char>& sent) {
    return ++requests == 1 ? late(sent) : std::vector<Arrival>{};
  };
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(answered);
  EXPECT_EQ(client.PeerRequests, 2);
  EXPECT_EQ(Requests(), (std::vector<Start>{{"192.0.2.1", 0}, {"192.0.2.1", 2000}}));
  EXPECT_NEAR(static_cast<double>(client.Delay.count()), 2'099'000'000.0, 2.0);
  EXPECT_EQ(sockets.open, 0);
}

// An address that answers without a time is asked no more, whichever request it answered: a
// kiss-o'-death after the client's own retry is the server's refusal too.
TEST_F(SntpClientTest, AnAnswerEndsAnAddresssRequests) {
  sockets.addresses = {FakeSockets::V4("192.0.2.1")};
  int requests = 0;
  const FakeSockets::Answering kiss = Replies(30, [](NtpPacket& p) {
    p.stratum = 0;
    p.reference = 0x52415445;  // RATE
  });
  sockets.datagramAnswers["192.0.2.1"] = [&](const std::vector<unsigned char>& sent) {
    return ++requests == 1 ? std::vector<Arrival>{} : kiss(sent);
  };
  EXPECT_EQ(Query(), "");
  EXPECT_FALSE(answered);
  EXPECT_EQ(client.WhyNoTime, "192.0.2.1 refused the query (kiss code RATE)");
  EXPECT_EQ(sockets.datagrams.size(), 2u);
  EXPECT_EQ(sockets.nowMs, 2030);
}

// A datagram that answers no request does not end the wait: the reply after it counts. Alone, it
// is silence, and what came back is said.
TEST_F(SntpClientTest, WhatAnswersNoRequestIsPassedOver) {
  struct {
    const char* name;
    void (*change)(NtpPacket&);
    const char* why;
  } const ignored[] = {
      {"another nonce", [](NtpPacket& p) { ++p.originate; }, "it did not echo this request"},
      {"47 bytes", [](NtpPacket& p) { p.size = 47; }, "it was shorter than 48 bytes"},
      {"in client mode", [](NtpPacket& p) { p.mode = 3; }, "it was not in server mode"},
      {"a forged kiss-o'-death", [](NtpPacket& p) { p.stratum = 0, ++p.originate; },
       "it did not echo this request"},
  };
  for (const auto& c : ignored) {
    FakeSockets fresh;
    fresh.addresses = {FakeSockets::V4("192.0.2.1"), FakeSockets::V4("192.0.2.2")};
    const FakeSockets::Answering stray = Replies(20, c.change), real = Replies(41);
    fresh.datagramAnswers["192.0.2.1"] = [stray, real](const std::vector<unsigned char>& sent) {
      std::vector<Arrival> arrivals = stray(sent);
      arrivals.push_back(stray(sent).front());
      arrivals.push_back(real(sent).front());
      return arrivals;
    };
    FakeSocketTime freshTime{fresh};
    TSntpClient asking(nullptr, {fresh, clock, freshTime, zone});
    asking.Host = "pool.example";
    EXPECT_TRUE(asking.Query()) << c.name;
    EXPECT_EQ(fresh.nowMs, 41) << c.name;
    EXPECT_NEAR(static_cast<double>(asking.Offset.count()), 2'590'000'000.0, 2.0) << c.name;
    EXPECT_EQ(asking.WhatCameBack, "") << c.name;

    fresh.datagramAnswers["192.0.2.1"] = stray;
    fresh.nowMs = 0;
    try {
      asking.Query();
      ADD_FAILURE() << c.name << ": no time-out";
    } catch (const EIdReadTimeout& error) {
      // One to each of the three requests, each reason said once.
      const std::string said =
          "192.0.2.1: 3 replies ignored: " + std::string(c.why) + "; 192.0.2.2: no reply";
      EXPECT_EQ(error.WhatCameBack, said) << c.name;
      EXPECT_EQ(asking.WhatCameBack, said) << c.name;
    }
    EXPECT_EQ(fresh.nowMs, 8750) << c.name;
  }
}

// A reply that echoes the request in server mode is that server's answer: when it fails a check,
// that address gives no time, and the next is asked at once. Where none gives a time, the query
// says what each said.
TEST_F(SntpClientTest, AServersAnswerWithoutATimeMovesOnAtOnce) {
  struct {
    const char* name;
    std::function<void(NtpPacket&)> change;
    const char* why;
  } const cases[] = {
      {"version 5", [](NtpPacket& p) { p.version = 5; }, "sent a version 5 reply"},
      {"stratum 16", [](NtpPacket& p) { p.stratum = 16; },
       "sent a reply of stratum 16 (not synchronised)"},
      {"no transmit timestamp", [](NtpPacket& p) { p.transmit = 0; },
       "sent a reply without a transmit timestamp"},
      {"a negative delay", [](NtpPacket& p) { p.transmit += 5ull << 32; },
       "sent a reply with a negative delay"},
      {"the transmit timestamp before the receive timestamp",
       [](NtpPacket& p) { p.transmit = p.receive - (20ull << 32); },
       "sent a reply whose transmit timestamp is before its receive timestamp"},
      {"a root distance of 4.5 s",
       [](NtpPacket& p) { p.rootDelay = 3 << 16, p.rootDispersion = 3 << 16; },
       "sent a reply whose root distance exceeds 1.5 s"},
      {"leap indicator 3", [](NtpPacket& p) { p.leap = 3; },
       "says its clock is not synchronised (leap indicator 3)"},
      {"a kiss-o'-death", [](NtpPacket& p) { p.stratum = 0, p.reference = 0x52415445; },
       "refused the query (kiss code RATE)"},
  };
  for (const auto& c : cases) {
    FakeSockets fresh;
    fresh.addresses = {FakeSockets::V4("192.0.2.1"), FakeSockets::V4("192.0.2.2")};
    fresh.datagramAnswers["192.0.2.1"] =
        NtpAnswer(kReading, 3'600'000'000'000, 30, 10, 1, c.change);
    fresh.datagramAnswers["192.0.2.2"] = Replies(41);
    FakeSocketTime freshTime{fresh};
    TSntpClient asking(nullptr, {fresh, clock, freshTime, zone});
    asking.Host = "pool.example";
    EXPECT_TRUE(asking.Query()) << c.name;
    EXPECT_EQ(asking.PeerAddress, "192.0.2.2") << c.name;
    EXPECT_NEAR(static_cast<double>(asking.Offset.count()), 2'590'000'000.0, 2.0) << c.name;
    ASSERT_EQ(fresh.datagrams.size(), 2u) << c.name;
    EXPECT_EQ(fresh.datagrams[1].atMs, 30) << c.name;

    // The second address alike: no usable answer, each address's said.
    fresh.datagramAnswers["192.0.2.2"] = fresh.datagramAnswers["192.0.2.1"];
    fresh.nowMs = 0;
    EXPECT_FALSE(asking.Query()) << c.name;
    EXPECT_EQ(asking.WhyNoTime, "192.0.2.1 " + std::string(c.why) + "; 192.0.2.2 " + c.why)
        << c.name;
    EXPECT_EQ(asking.WhatCameBack, "") << c.name;
    EXPECT_EQ(fresh.nowMs, 60) << c.name;
    EXPECT_EQ(fresh.open, 0) << c.name;
  }
}

// The first valid reply wins, whichever address it comes from; the others' sockets are closed.
TEST_F(SntpClientTest, TheFirstValidReplyWins) {
  sockets.datagramAnswers["2001:db8::1"] = Replies(300);
  sockets.datagramAnswers["192.0.2.1"] = Replies(10);
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(answered);
  EXPECT_EQ(client.PeerAddress, "192.0.2.1");
  EXPECT_EQ(sockets.nowMs, 260);
  EXPECT_EQ(sockets.open, 0);
}

// A refusal (the port unreachable) moves on to the next address at once.
// A reply's round trip is its own request's: one to the first request that comes after the
// second went out still counts from the first.
TEST_F(SntpClientTest, AReplysDelayIsMeasuredFromItsOwnRequest) {
  sockets.datagramAnswers["2001:db8::1"] = Replies(300);
  EXPECT_EQ(Query(), "");
  EXPECT_EQ(client.PeerAddress, "2001:db8::1");
  // ((2600 + 10) + (2600 + 11 - 300)) / 2 ms, and the 300 ms less the server's 1.
  EXPECT_NEAR(static_cast<double>(client.Offset.count()), 2'460'500'000.0, 2.0);
  EXPECT_NEAR(static_cast<double>(client.Delay.count()), 299'000'000.0, 2.0);
}

// A datagram's age, where the system stamps its arrival, is taken out of the round trip: a reply
// taken at 41 ms that had been there 5 ms arrived at 36. An age longer than the round trip (the
// system's clock stepped meanwhile) says nothing.
TEST_F(SntpClientTest, TheRoundTripEndsAtTheArrivalTheSystemStamped) {
  struct {
    int ageMs;
    double delayMs;
  } const cases[] = {{0, 40}, {5, 35}, {100, 40}};
  for (const auto& c : cases) {
    const FakeSockets::Answering replies = Replies(41);
    sockets.datagramAnswers["2001:db8::1"] = [replies, c](const std::vector<unsigned char>& sent) {
      std::vector<Arrival> arrivals = replies(sent);
      arrivals.front().ageMs = c.ageMs;
      return arrivals;
    };
    sockets.nowMs = 0;
    EXPECT_EQ(Query(), "") << c.ageMs;
    EXPECT_NEAR(static_cast<double>(client.Delay.count()), c.delayMs * 1e6, 2.0) << c.ageMs;
  }
}

// The requests keep their schedule, each address 250 ms after the one before was due and each
// retry 2 s and 4 s after its address's last was due, however long the client's own steps take
// (here 0.3 ms at every reading of its clock, and more between a wait's end and the next
// request): a hundred silent addresses give up 2.5 s after the last request was due.
TEST_F(SntpClientTest, TheRequestsKeepTheirSchedule) {
  struct Creeping final : MonotonicClock {
    explicit Creeping(FakeSockets& given) : fake(given) {}
    std::int64_t Nanoseconds() override {
      fake.nowMs += (++reads % 10 == 0) ? 3 : 0;  // 3 ms every ten readings
      return std::int64_t{fake.nowMs} * 1'000'000;
    }
    FakeSockets& fake;
    int reads = 0;
  };
  sockets.addresses.clear();
  for (int i = 1; i <= 100; ++i)
    sockets.addresses.push_back(FakeSockets::V4("192.0.2." + std::to_string(i)));
  Creeping creeping{sockets};
  TSntpClient asking(nullptr, {sockets, clock, creeping, zone});
  asking.Host = "hundred.example";
  EXPECT_THROW(asking.Query(), EIdReadTimeout);
  ASSERT_EQ(sockets.datagrams.size(), 300u);
  std::map<std::string, std::vector<int>> sentTo;
  for (const FakeSockets::Sent& sent : sockets.datagrams) sentTo[sent.address].push_back(sent.atMs);
  for (int k = 0; k < 100; ++k) {
    const std::vector<int>& at = sentTo["192.0.2." + std::to_string(k + 1)];
    ASSERT_EQ(at.size(), 3u) << "address " << k;
    EXPECT_LE(at[0], k * 250 + 3) << "address " << k;
    EXPECT_LE(at[1], k * 250 + 2000 + 3) << "address " << k;
    EXPECT_LE(at[2], k * 250 + 6000 + 3) << "address " << k;
    // No server sees two requests within 2 s.
    EXPECT_GE(at[1] - at[0], 2000 - 3) << "address " << k;
    EXPECT_GE(at[2] - at[1], 2000) << "address " << k;
  }
  EXPECT_LE(sockets.nowMs, 99 * 250 + 6000 + 2500 + 10);
}

// A flood of datagrams that answer no request, to a client whose every step takes time, holds
// neither the query past its end nor a retry past its moment, and what came back is said in one
// line whatever its size.
TEST_F(SntpClientTest, AFloodOfStrayDatagramsEndsAtTheLimit) {
  struct Creeping final : MonotonicClock {
    explicit Creeping(FakeSockets& given) : fake(given) {}
    std::int64_t Nanoseconds() override {
      fake.nowMs += ++reads % 2;  // a millisecond every second reading
      return std::int64_t{fake.nowMs} * 1'000'000;
    }
    FakeSockets& fake;
    int reads = 0;
  };
  sockets.addresses = {FakeSockets::V4("192.0.2.1")};
  const FakeSockets::Answering stray = Replies(10, [](NtpPacket& p) { ++p.originate; });
  bool flooded = false;
  sockets.datagramAnswers["192.0.2.1"] = [&](const std::vector<unsigned char>& sent) {
    if (flooded) return std::vector<Arrival>{};
    flooded = true;
    return std::vector<Arrival>(30'000, stray(sent).front());
  };
  Creeping creeping{sockets};
  TSntpClient asking(nullptr, {sockets, clock, creeping, zone});
  asking.Host = "flood.example";
  EXPECT_THROW(asking.Query(), EIdReadTimeout);
  EXPECT_LE(sockets.nowMs, 8500 + 5);
  ASSERT_EQ(sockets.datagrams.size(), 3u);
  EXPECT_LE(sockets.datagrams[1].atMs, 2000 + 5);
  EXPECT_TRUE(asking.WhatCameBack.ends_with(" replies ignored: it did not echo this request"))
      << asking.WhatCameBack;
}

// A wait that fails is its error, not a time-out.
TEST_F(SntpClientTest, AWaitThatFailsIsItsError) {
  sockets.waitError = wsa::kInvalidArgument;
  EXPECT_EQ(Query(), "Socket-Fehler # 10022\r\nUngültiges Argument.");
  EXPECT_EQ(sockets.nowMs, 0);
  EXPECT_EQ(sockets.open, 0);
}

TEST_F(SntpClientTest, ARefusalMovesOnAtOnce) {
  sockets.datagramAnswers["2001:db8::1"] = Refused(5);
  sockets.datagramAnswers["192.0.2.1"] = Replies(41);
  EXPECT_EQ(Query(), "");
  EXPECT_EQ(client.PeerAddress, "192.0.2.1");
  EXPECT_EQ(Requests(), (std::vector<Start>{{"2001:db8::1", 0}, {"192.0.2.1", 5}}));
}

TEST_F(SntpClientTest, EveryAddressRefusedIsTheSocketError) {
  for (const char* address : {"2001:db8::1", "192.0.2.1", "2001:db8::2"}) {
    sockets.datagramAnswers[address] = Refused(2);
  }
  EXPECT_EQ(Query(), "Socket-Fehler # 10061\r\nVerbindung abgelehnt.");
  EXPECT_EQ(sockets.nowMs, 6);
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[1].address, "192.0.2.1");
  EXPECT_EQ(attempts[1].error, wsa::kConnectionRefused);
  EXPECT_EQ(sockets.open, 0);
}

// A kiss-o'-death is one server's refusal: a pool's other members are still asked, and the
// refusal is the outcome only where no address gives a time, with the silent ones said.
TEST_F(SntpClientTest, AKissOfDeathIsOneServersRefusal) {
  const auto kiss = Replies(30, [](NtpPacket& p) {
    p.stratum = 0;
    p.reference = 0x52415445;  // RATE
  });
  sockets.datagramAnswers["2001:db8::1"] = kiss;
  sockets.datagramAnswers["192.0.2.1"] = Replies(41);
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(answered);
  EXPECT_EQ(client.PeerAddress, "192.0.2.1");
  EXPECT_EQ(client.WhyNoTime, "");
  EXPECT_EQ(Requests(), (std::vector<Start>{{"2001:db8::1", 0}, {"192.0.2.1", 30}}));

  sockets.datagramAnswers.erase("192.0.2.1");
  sockets.datagrams.clear();
  sockets.nowMs = 0;
  EXPECT_EQ(Query(), "");
  EXPECT_FALSE(answered);
  EXPECT_EQ(client.WhyNoTime, "2001:db8::1 refused the query (kiss code RATE)");
  EXPECT_EQ(client.WhatCameBack, "192.0.2.1: no reply; 2001:db8::2: no reply");
  // The refusing address is asked no more; the silent ones are asked again.
  EXPECT_EQ(Requests(), (std::vector<Start>{{"2001:db8::1", 0},
                                            {"192.0.2.1", 30},
                                            {"2001:db8::2", 280},
                                            {"192.0.2.1", 2030},
                                            {"2001:db8::2", 2280},
                                            {"192.0.2.1", 6030},
                                            {"2001:db8::2", 6280}}));
  EXPECT_EQ(sockets.nowMs, 8780);
  EXPECT_EQ(sockets.open, 0);
}

// A server whose clock is not synchronised gives no time; another address still may.
TEST_F(SntpClientTest, AClockThatIsNotSynchronisedGivesNoTime) {
  const auto unsynchronised = Replies(30, [](NtpPacket& p) { p.leap = 3; });
  sockets.addresses = {FakeSockets::V4("192.0.2.1")};
  sockets.datagramAnswers["192.0.2.1"] = unsynchronised;
  EXPECT_EQ(Query(), "");
  EXPECT_FALSE(answered);
  EXPECT_EQ(client.WhyNoTime, "192.0.2.1 says its clock is not synchronised (leap indicator 3)");
  EXPECT_EQ(sockets.nowMs, 30);  // no address is left to wait for

  sockets.addresses = {FakeSockets::V4("192.0.2.1"), FakeSockets::V4("192.0.2.2")};
  sockets.datagramAnswers["192.0.2.2"] = Replies(41);
  sockets.nowMs = 0;
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(answered);
  EXPECT_EQ(client.PeerAddress, "192.0.2.2");
  EXPECT_EQ(client.WhyNoTime, "");
}

// A send that fails at once (no way to the network) moves on at once; where every one fails, the
// error is the furthest attempt's, as for a connect.
TEST_F(SntpClientTest, ASendThatFailsMovesOnAtOnce) {
  sockets.sendErrors["2001:db8::1"] = wsa::kNetworkUnreachable;
  sockets.datagramAnswers["192.0.2.1"] = Replies(41);
  EXPECT_EQ(Query(), "");
  EXPECT_EQ(Requests()[1], (Start{"192.0.2.1", 0}));

  sockets.sendErrors["192.0.2.1"] = wsa::kNetworkUnreachable;
  sockets.sendErrors["2001:db8::2"] = wsa::kNetworkUnreachable;
  EXPECT_EQ(Query(), "Socket-Fehler # 10051\r\nDas Netzwerk ist nicht erreichbar.");
  EXPECT_EQ(sockets.open, 0);
}

// Host as the Time protocol takes it: LOCALHOST without a lookup, an address in brackets, the port
// that is given.
TEST_F(SntpClientTest, TheHostAndPortAreTakenAsTheTimeProtocolTakesThem) {
  sockets.addresses = {FakeSockets::V4("127.0.0.1")};
  sockets.datagramAnswers["127.0.0.1"] = Replies(1);
  client.Host = "localhost";
  client.Port = 12300;
  EXPECT_EQ(Query(), "");
  EXPECT_TRUE(sockets.resolved == std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(sockets.ports, std::vector<std::uint16_t>{12300});
}

// The clock's reading moved by the offset, in the offset in force at that moment: 2.6 s before
// a change of the zone's offset, the corrected time lies after it.
TEST_F(SntpClientTest, TheCorrectedTimeIsInTheOffsetOfItsMoment) {
  client.Offset = 2'600'000'123ns;
  zone.offset = 3600;
  zone.changesAt = UnixNanosecondsOf(kReading) / 1'000'000'000 + 1;
  zone.offsetAfterChange = 7200;
  const LocalTime corrected = client.Corrected({March15At(13, 0, 2, 400), 3600});
  EXPECT_EQ(corrected.fields, March15At(14, 0, 5, 0));
  EXPECT_EQ(corrected.utcOffset, 7200);
  EXPECT_EQ(corrected.nanoseconds, 123);
}

// No descriptor left is this machine's failure: the oldest request gives its place up (and counts
// as unanswered), and the next request goes on its schedule. Fifty-nine silent addresses and one
// that answers, under a limit of forty sockets, end as they do without one; under a limit of one,
// the silent first address gives way to the second; under two, the oldest goes and a late reply
// to the second still counts.
TEST_F(SntpClientTest, NoDescriptorLeftGivesUpTheOldestRequest) {
  for (const int limit : {-1, 40}) {
    FakeSockets fresh;
    fresh.addresses.clear();
    for (int i = 1; i <= 60; ++i) {
      fresh.addresses.push_back(FakeSockets::V4("192.0.2." + std::to_string(i)));
    }
    fresh.maxOpen = limit;
    fresh.datagramAnswers["192.0.2.60"] = Replies(10);
    FakeSocketTime freshTime{fresh};
    TSntpClient asking(nullptr, {fresh, clock, freshTime, zone});
    asking.Host = "sixty.example";
    EXPECT_TRUE(asking.Query()) << "limit " << limit;
    EXPECT_EQ(asking.PeerAddress, "192.0.2.60") << "limit " << limit;
    EXPECT_EQ(fresh.datagrams.back().address, "192.0.2.60") << "limit " << limit;
    EXPECT_EQ(fresh.datagrams.back().atMs, 59 * 250) << "limit " << limit;
    EXPECT_EQ(fresh.open, 0) << "limit " << limit;
  }

  struct {
    int limit;
    int secondRepliesAfterMs;
  } const small[] = {{1, 10}, {2, 400}};
  for (const auto& c : small) {
    FakeSockets fresh;
    fresh.addresses = {FakeSockets::V4("192.0.2.1"), FakeSockets::V4("192.0.2.2"),
                       FakeSockets::V4("192.0.2.3")};
    fresh.maxOpen = c.limit;
    fresh.datagramAnswers["192.0.2.2"] = Replies(c.secondRepliesAfterMs);
    FakeSocketTime freshTime{fresh};
    TSntpClient asking(nullptr, {fresh, clock, freshTime, zone});
    asking.Host = "three.example";
    EXPECT_TRUE(asking.Query()) << "limit " << c.limit;
    EXPECT_EQ(asking.PeerAddress, "192.0.2.2") << "limit " << c.limit;
    EXPECT_EQ(fresh.nowMs, 250 + c.secondRepliesAfterMs) << "limit " << c.limit;
    EXPECT_EQ(fresh.open, 0) << "limit " << c.limit;
  }

  sockets.maxOpen = 0;
  EXPECT_EQ(Query(), "Socket kann nicht zugewiesen werden.");
  EXPECT_TRUE(sockets.datagrams.empty());
}

}  // namespace
