// Connecting to a host with several addresses, on fake sockets whose connects end when told, in
// the fake's own time.

#include "net/connection_race.h"

#include <gtest/gtest.h>

#include "fake_system.h"
#include "net/error_codes.h"
#include "net/errors.h"
#include "net/tcpclient.h"

namespace {

using Ending = FakeSockets::Ending;
using Start = FakeSockets::Start;

const Ending kSilent{0, 0, true};
Ending StandsAfter(int ms) {
  return {ms, 0};
}
Ending FailsAfter(int ms, int error) {
  return {ms, error};
}

std::vector<std::string> TextsOf(const std::vector<SocketApi::Address>& addresses) {
  std::vector<std::string> texts;
  for (const SocketApi::Address& address : addresses) texts.push_back(address.text);
  return texts;
}

TEST(RaceOrder, TheSystemsFirstThenTheFamiliesTakeTurns) {
  const auto v4 = FakeSockets::V4;
  const auto v6 = FakeSockets::V6;
  struct {
    std::vector<SocketApi::Address> system;
    std::vector<std::string> raced;
  } const cases[] = {
      {{v6("2001:db8::1"), v6("2001:db8::2"), v4("192.0.2.1"), v4("192.0.2.2")},
       {"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2"}},
      {{v4("192.0.2.1"), v6("2001:db8::1"), v6("2001:db8::2"), v6("2001:db8::3")},
       {"192.0.2.1", "2001:db8::1", "2001:db8::2", "2001:db8::3"}},
      {{v4("192.0.2.1"), v4("192.0.2.2")}, {"192.0.2.1", "192.0.2.2"}},
      {{v6("::1")}, {"::1"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextsOf(RaceOrder(c.system)), c.raced) << ::testing::PrintToString(c.raced);
  }
}

class RaceTest : public ::testing::Test {
 protected:
  RaceTest() {
    sockets.addresses = {FakeSockets::V6("2001:db8::1"), FakeSockets::V6("2001:db8::2"),
                         FakeSockets::V4("192.0.2.1"), FakeSockets::V4("192.0.2.2")};
    client.Host = "time.example";
    client.Port = 37;
  }
  // The connect's error, or "" when one stood.
  std::string Connect() {
    try {
      client.Connect();
    } catch (const EIdException& error) {
      caught = error.Message;
      if (const auto* socketError = dynamic_cast<const EIdSocketError*>(&error)) {
        attempts = socketError->Attempts;
      }
      return caught;
    }
    return "";
  }

  FakeSockets sockets;
  FakeSocketTime time{sockets};
  TIdTCPClient client{nullptr, sockets, time};
  std::string caught;
  std::vector<EIdSocketError::Attempt> attempts;
};

// A first address that never answers costs one delay: the next family's first address starts
// 250 ms after it and wins, and the silent one is closed at once.
TEST_F(RaceTest, ASilentFirstAddressCostsOneDelay) {
  sockets.endings = {{"2001:db8::1", kSilent}, {"192.0.2.1", StandsAfter(20)}};
  EXPECT_EQ(Connect(), "");
  EXPECT_EQ(sockets.connects, (std::vector<Start>{{"2001:db8::1", 0}, {"192.0.2.1", 250}}));
  EXPECT_EQ(sockets.nowMs, 270);
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(sockets.open, 1);  // the winner's only
}

// A refusal, or an unreachable network or host, starts the next address at once; addresses not
// yet tried when one stands are never tried.
TEST_F(RaceTest, AFailureMovesOnAtOnce) {
  sockets.endings = {{"2001:db8::1", FailsAfter(3, wsa::kConnectionRefused)},
                     {"192.0.2.1", FailsAfter(0, wsa::kNetworkUnreachable)},
                     {"2001:db8::2", FailsAfter(1, wsa::kHostUnreachable)},
                     {"192.0.2.2", StandsAfter(10)}};
  EXPECT_EQ(Connect(), "");
  EXPECT_EQ(sockets.connects,
            (std::vector<Start>{
                {"2001:db8::1", 0}, {"192.0.2.1", 3}, {"2001:db8::2", 3}, {"192.0.2.2", 4}}));
  EXPECT_EQ(sockets.open, 1);
}

// Attempts overlap: the first to stand wins, even one begun later, and the others are closed.
TEST_F(RaceTest, TheFirstToStandWins) {
  sockets.endings = {
      {"2001:db8::1", StandsAfter(900)}, {"192.0.2.1", StandsAfter(300)}, {"2001:db8::2", kSilent}};
  EXPECT_EQ(Connect(), "");
  EXPECT_EQ(sockets.connects,
            (std::vector<Start>{{"2001:db8::1", 0}, {"192.0.2.1", 250}, {"2001:db8::2", 500}}));
  EXPECT_EQ(sockets.nowMs, 550);
  EXPECT_EQ(sockets.open, 1);
  EXPECT_EQ(sockets.closes, 2);
}

// The limit counts from each attempt's own start: the last of four silent addresses times out 21 s
// after it began.
TEST_F(RaceTest, EachAttemptsLimitCountsFromItsStart) {
  for (const char* address : {"2001:db8::1", "2001:db8::2", "192.0.2.1", "192.0.2.2"}) {
    sockets.endings[address] = kSilent;
  }
  EXPECT_EQ(Connect(), "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
  EXPECT_EQ(sockets.nowMs, 750 + TIdTCPClient::kConnectTimeoutMs);
  EXPECT_EQ(sockets.connects.size(), 4u);
  EXPECT_EQ(sockets.open, 0);
  EXPECT_FALSE(client.Connected());
}

// A hundred silent addresses before one that answers: each costs its quarter of a second, and the
// hundred and first stands.
TEST_F(RaceTest, AnyNumberOfSilentAddressesBeforeOneThatAnswers) {
  sockets.addresses.clear();
  for (int i = 1; i <= 101; ++i) {
    const std::string address = "192.0.2." + std::to_string(i);
    sockets.addresses.push_back(FakeSockets::V4(address));
    sockets.endings[address] = i <= 100 ? kSilent : StandsAfter(10);
  }
  EXPECT_EQ(Connect(), "");
  EXPECT_EQ(client.PeerAddress(), "192.0.2.101");
  EXPECT_EQ(sockets.connects.back(), (Start{"192.0.2.101", 100 * 250}));
  EXPECT_EQ(sockets.open, 1);
}

// When every address failed, the attempt that got furthest names the error: an answer from the
// host over a time-out, over no way to the host, over a failure on this machine; the first of
// those that got as far.
TEST_F(RaceTest, WhenAllFailTheFurthestAttemptNamesTheError) {
  struct {
    const char* name;
    std::vector<Ending> endings;  // in the order of the race
    const char* error;
  } const cases[] = {
      {"refused over unreachable",
       {FailsAfter(0, wsa::kNetworkUnreachable), FailsAfter(0, wsa::kConnectionRefused),
        FailsAfter(0, wsa::kHostUnreachable), FailsAfter(0, wsa::kNetworkUnreachable)},
       "Socket-Fehler # 10061\r\nVerbindung abgelehnt."},
      {"a time-out over unreachable",
       {FailsAfter(0, wsa::kHostUnreachable), kSilent, FailsAfter(0, wsa::kNetworkUnreachable),
        FailsAfter(0, wsa::kNetworkDown)},
       "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung."},
      {"a reset over a time-out",
       {kSilent, FailsAfter(5, wsa::kConnectionReset), kSilent, kSilent},
       "Socket-Fehler # 10054\r\nDie Verbindung wurde von Peer zurückgesetzt."},
      {"the first of two unreachable",
       {FailsAfter(0, wsa::kHostUnreachable), FailsAfter(0, wsa::kNetworkUnreachable),
        FailsAfter(0, wsa::kNetworkUnreachable), FailsAfter(0, wsa::kNetworkUnreachable)},
       "Socket-Fehler # 10065\r\nKeine Route zum Host."},
      {"unreachable over no local port",
       {FailsAfter(0, wsa::kAddressInUse), FailsAfter(0, wsa::kNetworkUnreachable),
        FailsAfter(0, wsa::kAddressInUse), FailsAfter(0, wsa::kAddressInUse)},
       "Socket-Fehler # 10051\r\nDas Netzwerk ist nicht erreichbar."},
      {"no local port anywhere",
       {FailsAfter(0, wsa::kAddressInUse), FailsAfter(0, wsa::kAddressInUse),
        FailsAfter(0, wsa::kAddressInUse), FailsAfter(0, wsa::kAddressInUse)},
       "Socket konnte nicht gebunden werden. Adresse und Port werden bereits benutzt."},
  };
  const char* const raced[] = {"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2"};
  for (const auto& c : cases) {
    sockets.endings.clear();
    for (std::size_t i = 0; i < c.endings.size(); ++i) sockets.endings[raced[i]] = c.endings[i];
    EXPECT_EQ(Connect(), c.error) << c.name;
    EXPECT_EQ(sockets.open, 0) << c.name;
  }
}

// The error says which address ended how, in the order tried, for a name; for an address given
// as it stands there is nothing to add.
TEST_F(RaceTest, TheErrorOfANameListsItsAddresses) {
  sockets.endings = {{"2001:db8::1", FailsAfter(0, wsa::kConnectionRefused)},
                     {"192.0.2.1", kSilent},
                     {"2001:db8::2", FailsAfter(0, wsa::kNetworkUnreachable)},
                     {"192.0.2.2", FailsAfter(0, wsa::kConnectionRefused)}};
  Connect();
  ASSERT_EQ(attempts.size(), 4u);
  const std::pair<std::string, int> expected[] = {{"2001:db8::1", wsa::kConnectionRefused},
                                                  {"192.0.2.1", wsa::kTimedOut},
                                                  {"2001:db8::2", wsa::kNetworkUnreachable},
                                                  {"192.0.2.2", wsa::kConnectionRefused}};
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    EXPECT_EQ(attempts[i].address, expected[i].first);
    EXPECT_EQ(attempts[i].error, expected[i].second);
  }

  for (const char* host : {"::1", "[::1]"}) {
    sockets.addresses = {FakeSockets::V6("::1")};
    sockets.connectError = wsa::kConnectionRefused;
    client.Host = host;
    attempts.clear();
    EXPECT_EQ(Connect(), "Socket-Fehler # 10061\r\nVerbindung abgelehnt.") << host;
    EXPECT_TRUE(attempts.empty()) << host;
  }
  EXPECT_EQ(sockets.resolved.back(), "::1");
}

// No socket for any address (no IPv6 on this machine, and no descriptors left for IPv4).
TEST_F(RaceTest, NoSocketForAnyAddress) {
  sockets.noSocket = true;
  EXPECT_EQ(Connect(), "Socket kann nicht zugewiesen werden.");
  EXPECT_TRUE(sockets.connects.empty());
}

// A family whose sockets this machine cannot make (no IPv6 here) leaves the other's addresses
// to try, and one of them wins.
TEST_F(RaceTest, AFamilyWithoutSocketsLeavesTheOtherToTry) {
  sockets.addresses = {FakeSockets::V6("::1"), FakeSockets::V4("127.0.0.1"),
                       FakeSockets::V4("127.0.0.2")};
  sockets.openErrors["::1"] = wsa::kAddressFamilyNotSupported;
  sockets.endings = {{"127.0.0.1", FailsAfter(1, wsa::kConnectionRefused)},
                     {"127.0.0.2", StandsAfter(5)}};
  EXPECT_EQ(Connect(), "");
  EXPECT_EQ(sockets.connects, (std::vector<Start>{{"127.0.0.1", 0}, {"127.0.0.2", 1}}));
  EXPECT_EQ(client.PeerAddress(), "127.0.0.2");
}

// An attempt that got no socket got least far: a silent address's time-out is the error.
TEST_F(RaceTest, AnAttemptWithoutASocketRanksLowest) {
  sockets.addresses = {FakeSockets::V6("::1"), FakeSockets::V4("127.0.0.1")};
  sockets.openErrors["::1"] = wsa::kTooManyOpenFiles;
  sockets.endings = {{"127.0.0.1", kSilent}};
  EXPECT_EQ(Connect(), "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].error, wsa::kTooManyOpenFiles);
}

// A connect that fails as it starts closes its socket, and the next address starts at once.
TEST_F(RaceTest, AConnectThatFailsAtOnceIsClosedAndTheNextStarts) {
  sockets.startErrors["2001:db8::1"] = wsa::kNetworkUnreachable;
  sockets.endings = {{"192.0.2.1", StandsAfter(5)}};
  EXPECT_EQ(Connect(), "");
  EXPECT_EQ(sockets.connects, (std::vector<Start>{{"2001:db8::1", 0}, {"192.0.2.1", 0}}));
  EXPECT_EQ(sockets.open, 1);  // the winner's only
}

// No descriptor left is this machine's failure, not an address's: the oldest attempt under way
// gives its place up (it counts as timed out), and the next address is tried on its schedule.
// Fifty-nine silent addresses and one that answers, under a limit of forty sockets, end as they
// do without one: the last is tried after 59 * 250 ms and stands. With nothing under way, there is
// no socket to be had.
TEST_F(RaceTest, NoDescriptorLeftGivesUpTheOldestAttempt) {
  std::vector<SocketApi::Address> sixty;
  for (int i = 1; i <= 60; ++i) {
    const std::string address = "192.0.2." + std::to_string(i);
    sixty.push_back(FakeSockets::V4(address));
  }
  for (const int limit : {-1, 40}) {
    FakeSockets fresh;
    fresh.addresses = sixty;
    fresh.maxOpen = limit;
    for (int i = 1; i < 60; ++i) fresh.endings["192.0.2." + std::to_string(i)] = kSilent;
    fresh.endings["192.0.2.60"] = StandsAfter(10);
    FakeSocketTime freshTime{fresh};
    TIdTCPClient limited{nullptr, fresh, freshTime};
    limited.Host = "sixty.example";
    EXPECT_NO_THROW(limited.Connect()) << "limit " << limit;
    EXPECT_EQ(limited.PeerAddress(), "192.0.2.60") << "limit " << limit;
    ASSERT_EQ(fresh.connects.size(), 60u) << "limit " << limit;
    EXPECT_EQ(fresh.connects.back(), (Start{"192.0.2.60", 59 * 250})) << "limit " << limit;
    EXPECT_EQ(fresh.open, 1) << "limit " << limit;
  }

  // Under a limit of one socket, each attempt gives way to the next and counts as timed out: the
  // error is the time-out's, and every attempt says so.
  sockets.maxOpen = 1;
  for (const char* address : {"2001:db8::1", "2001:db8::2", "192.0.2.1", "192.0.2.2"}) {
    sockets.endings[address] = kSilent;
  }
  EXPECT_EQ(Connect(), "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
  ASSERT_EQ(attempts.size(), 4u);
  for (const EIdSocketError::Attempt& attempt : attempts) {
    EXPECT_EQ(attempt.error, wsa::kTimedOut) << attempt.address;
  }

  sockets.maxOpen = 0;
  sockets.connects.clear();
  EXPECT_EQ(Connect(), "Socket kann nicht zugewiesen werden.");
  EXPECT_TRUE(sockets.connects.empty());
}

}  // namespace
