// Every address of a host, on the system's own sockets: IPv6 addresses as they stand, names with
// several addresses in the system's order, and the next address when one does not answer. The
// names are those of fixtures/hosts, added to /etc/hosts in the tests' own mount namespace: by the
// test itself on Linux, by tests/wine-session for the Windows build.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "exchange.h"
#include "real_system.h"
#include "sandbox_check.h"
#include "time_server.h"
#ifndef _WIN32
#include "test_names.h"
#endif
#include "net/connection_race.h"
#include "timeproto/idtime.h"

namespace {

using Server = LoopbackTimeServer;

const std::vector<unsigned char> kCount = {0xC4, 0x79, 0x63, 0x45};  // 3296289605

class Addresses : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InSandbox()) GTEST_SKIP() << "needs the sandbox's own network and names: tests/sandbox";
#ifndef _WIN32
    ASSERT_TRUE(AddTestNames(CHRONAVO_TEST_HOSTS));
#endif
  }

  static Outcome ExchangeWith(const std::string& host, std::uint16_t port) {
    TIdTime client(nullptr, RealNet());
    client.Host = host;
    client.Port = port;
    return Exchange(client);
  }
};

// Where the server listens, and which address of the name answers no connect at all: the time
// comes from the one that answers, within a second, not after the connect's limit.
TEST_F(Addresses, TheTimeComesFromTheAddressThatAnswers) {
  struct {
    const char* host;
    const char* listening;
    const char* silent;  // nullptr: the other addresses refuse
  } const cases[] = {
      {"::1", "::1", nullptr},
      {"[::1]", "::1", nullptr},
      // An IPv4 address in IPv6's form goes over an IPv6 socket to the IPv4 server.
      {"::ffff:127.0.0.1", "127.0.0.1", nullptr},
      {"[::ffff:127.0.0.1]", "127.0.0.1", nullptr},
      {"v6-only.chronavo.test", "::1", nullptr},
      {"v4-then-v6.chronavo.test", "::1", nullptr},
      {"v6-then-v4.chronavo.test", "127.0.0.1", nullptr},
      {"v6-then-v4.chronavo.test", "127.0.0.1", "::1"},
      {"two-v4.chronavo.test", "127.0.0.2", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    const std::string row = std::string(c.host) + ", server on " + c.listening +
                            (c.silent != nullptr ? std::string(", silent ") + c.silent : "");
    const int descriptors = OpenDescriptors();
    {
      Server server({Server::Send(kCount), Server::Close()}, 0, c.listening);
      std::unique_ptr<SilentListener> silent;
      if (c.silent != nullptr) silent = std::make_unique<SilentListener>(c.silent, server.Port());
      const Outcome outcome = ExchangeWith(c.host, server.Port());
      EXPECT_EQ(outcome.error, "") << row;
      EXPECT_EQ(outcome.count, 3296289605u) << row;
      EXPECT_LT(outcome.took.count(), 1000) << row;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << row;
  }
}

// Brackets hold an IPv6 address, and nothing else: no name is looked up in them, LOCALHOST none
// either.
TEST_F(Addresses, BracketsHoldAnIpv6AddressOnly) {
  Server server({Server::Send(kCount), Server::Close()}, 0, "127.0.0.1");
  for (const char* host :
       {"[localhost]", "[127.0.0.1]", "[v6-only.chronavo.test]", "[]", "[::1%]", "[%lo]"}) {
    const Outcome outcome = ExchangeWith(host, server.Port());
    EXPECT_EQ(outcome.error, "Socket-Fehler # 11001\r\nHost nicht gefunden.") << host;
  }
  EXPECT_EQ(server.Accepted(), 0);
}

// An IPv6 address with its zone, the interface it is reached on: by its number, and on Linux by
// its name.
TEST_F(Addresses, AnIpv6AddressTakesItsZone) {
  Server server({Server::Send(kCount), Server::Close()}, 0, "fe80::1%1");
  for (const char* host : {
           "[fe80::1%1]",
           "fe80::1%1",
#ifndef _WIN32
           "[fe80::1%lo]",
#endif
       }) {
    const Outcome outcome = ExchangeWith(host, server.Port());
    EXPECT_EQ(outcome.error, "") << host;
    EXPECT_EQ(outcome.count, 3296289605u) << host;
  }
}

// A name in another script is looked up by its ASCII form (IDNA): zeitmüller.test is
// xn--zeitmller-u9a.test.
TEST_F(Addresses, ANameInAnyScriptGoesByItsAsciiForm) {
  Server server({Server::Send(kCount), Server::Close()}, 0, "127.0.0.1");
  const Outcome outcome = ExchangeWith("zeitmüller.test", server.Port());
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.count, 3296289605u);
}

// Every address refuses: the refusal's text, at once.
TEST_F(Addresses, WhenEveryAddressRefusesTheRefusalIsSaidAtOnce) {
  for (const char* host : {"v6-then-v4.chronavo.test", "two-v4.chronavo.test", "::1"}) {
    const Outcome outcome = ExchangeWith(host, RefusingPort());
    EXPECT_EQ(outcome.error, "Socket-Fehler # 10061\r\nVerbindung abgelehnt.") << host;
    EXPECT_LT(outcome.took.count(), 1000) << host;
  }
}

// The delay is measured on the connection that won, from the moment it stood: half the time the
// server took from its accept to its answer, whatever the race before it cost (250 ms here).
TEST_F(Addresses, TheDelayIsTheWinningConnectionsAlone) {
  Server server({Server::Pause(1000), Server::Send(kCount), Server::Close()}, 0, "127.0.0.1");
  SilentListener silent("::1", server.Port());
  const Outcome outcome = ExchangeWith("v6-then-v4.chronavo.test", server.Port());
  ASSERT_EQ(outcome.count, 3296289605u) << outcome.error;
  EXPECT_NEAR(2.0 * outcome.oneWayDelay, server.SentAfterMs(), 150.0);
}

// Every attempt under way is watched, however many: with 70 or 100 silent addresses before the
// one that answers (more than Windows' 64 of an fd_set), the time still comes from it, 250 ms
// after the last silent one began. The race is given the addresses as they stand.
void TheLastOfManyAnswers(int silentCount) {
  Server server({Server::Send(kCount), Server::Close()}, 0, "127.0.1.1");
  std::vector<std::unique_ptr<SilentListener>> silent;
  std::vector<SocketApi::Address> addresses;
  const TIdTime::System real = RealNet();
  SocketLayerUse layer(real.sockets);
  const auto add = [&real, &addresses](const std::string& address) {
    std::vector<SocketApi::Address> resolved;
    ASSERT_EQ(real.sockets.Resolve(address, resolved), 0) << address;
    addresses.insert(addresses.end(), resolved.begin(), resolved.end());
  };
  for (int i = 0; i < silentCount; ++i) {
    const std::string address = "127.0.0." + std::to_string(i + 2);
    silent.push_back(std::make_unique<SilentListener>(address.c_str(), server.Port()));
    add(address);
  }
  add("127.0.1.1");
  const int limitMs = silentCount * kAttemptDelayMs + 5000;
  const RaceOutcome outcome =
      RaceConnect(real.sockets, real.ticks, addresses, server.Port(), limitMs);

  ASSERT_NE(outcome.socket, SocketApi::kNoSocket) << silentCount << " silent";
  EXPECT_EQ(outcome.address, "127.0.1.1") << silentCount << " silent";
  // The silent ones were all still under way when the last one stood.
  ASSERT_EQ(outcome.attempts.size(), addresses.size());
  for (const Attempt& attempt : outcome.attempts) {
    EXPECT_EQ(attempt.error, 0) << attempt.address;
  }
  real.sockets.ShutdownAndClose(outcome.socket);
}

TEST_F(Addresses, SeventySilentAddressesAreAllWatched) {
  TheLastOfManyAnswers(70);
}

TEST_F(Addresses, AHundredSilentAddressesAreAllWatched) {
  TheLastOfManyAnswers(100);
}

}  // namespace
