// The Time protocol client over real sockets, against a scripted server on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "exchange.h"
#include "forwarding_sockets.h"
#include "net/errors.h"
#include "real_system.h"
#include "time_server.h"
#include "timeproto/idtime.h"

namespace {

using Server = LoopbackTimeServer;

// C4 79 63 45: 3296289605, 2004-06-15 12:00:05 UTC.
const std::vector<unsigned char> kCount = {0xC4, 0x79, 0x63, 0x45};
const std::vector<unsigned char> kFirstHalf = {0xC4, 0x79};
const std::vector<unsigned char> kSecondHalf = {0x63, 0x45};

// Wine closes even a socket that lingers for zero seconds in order, so a server there cannot
// send a reset; those rows run where the server is a POSIX one.
#ifdef _WIN32
constexpr bool kServerCanReset = false;
#else
constexpr bool kServerCanReset = true;
#endif

TEST(Loopback, ServerBehaviours) {
  struct Case {
    const char* name;
    std::vector<Server::Step> script;
    std::uint32_t count;
    const char* error;
  } const cases[] = {
      {"four bytes", {Server::Send(kCount), Server::Close()}, 3296289605u, ""},
      {"eight bytes", {Server::Send({0xC4, 0x79, 0x63, 0x45, 1, 2, 3, 4})}, 3296289605u, ""},
      {"two, 2 s pause, two",
       {Server::Send(kFirstHalf), Server::Pause(2000), Server::Send(kSecondHalf)},
       3296289605u,
       ""},
      {"two, 3 s pause, two",
       {Server::Send(kFirstHalf), Server::Pause(3000), Server::Send(kSecondHalf)},
       0,
       "Zeitüberschreitung beim Lesen"},
      {"two and close", {Server::Send(kFirstHalf), Server::Close()}, 0, ""},
      {"close at once", {Server::Close()}, 0, "Die Verbindung wurde erfolgreich geschlossen."},
      {"silence", {Server::Silence()}, 0, "Zeitüberschreitung beim Lesen"},
      {"reset",
       {Server::Reset()},
       0,
       "Socket-Fehler # 10054\r\nDie Verbindung wurde von Peer zurückgesetzt."},
      {"reset mid-answer",
       {Server::Send(kFirstHalf), Server::Pause(100), Server::Reset()},
       0,
       "Socket-Fehler # 10054\r\nDie Verbindung wurde von Peer zurückgesetzt."},
      {"one byte per wait",
       {Server::Send({0xC4}), Server::Pause(300), Server::Send({0x79}), Server::Pause(300),
        Server::Send({0x63}), Server::Pause(300), Server::Send({0x45})},
       3296289605u,
       ""},
      {"flood", {Server::Send(kCount), Server::Flood()}, 3296289605u, ""},
  };
  for (const Case& c : cases) {
    const bool resets = c.script.back().kind == Server::Step::kReset;
    if (resets && !kServerCanReset) continue;
    const int descriptors = OpenDescriptors();
    {
      Server server(c.script);
      TIdTime client(nullptr, RealNet());
      client.Host = "127.0.0.1";
      client.Port = server.Port();
      const Outcome outcome = Exchange(client);
      EXPECT_EQ(outcome.count, c.count) << c.name;
      EXPECT_EQ(outcome.error, c.error) << c.name;
      EXPECT_FALSE(client.Connected()) << c.name;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.name;
  }
}

// The system's sockets, telling the test when the client begins a wait after it has taken bytes:
// the moment from which that wait's limit counts.
class WatchedSockets final : public ForwardingSockets {
 public:
  WatchedSockets(SocketApi& real, std::function<void()> nextWaitBegins)
      : ForwardingSockets(real), nextWaitBegins_(std::move(nextWaitBegins)) {}
  Result Receive(Handle socket, std::span<std::byte> into, int timeoutMs) override {
    if (std::exchange(took_, false) && nextWaitBegins_) std::exchange(nextWaitBegins_, nullptr)();
    const Result result = ForwardingSockets::Receive(socket, into, timeoutMs);
    took_ = result.count > 0;
    return result;
  }

 private:
  std::function<void()> nextWaitBegins_;
  bool took_ = false;
};

// Each wait has its own limit, and the pause lies inside the measured span. The pause begins
// once the client waits for the second half, so its span has begun by then, however late a busy
// machine lets it start.
TEST(Loopback, APauseBetweenPiecesIsPartOfTheDelay) {
  std::promise<void> waitBegins;
  const std::shared_future<void> begun = waitBegins.get_future().share();
  Server server({Server::Send(kFirstHalf), Server::Await([begun] { begun.wait(); }),
                 Server::Pause(2100), Server::Send(kSecondHalf)});
  const TIdTime::System real = RealNet();
  WatchedSockets sockets(real.sockets, [&waitBegins] { waitBegins.set_value(); });
  TIdTime client(nullptr, {sockets, real.ticks, real.zone});
  client.Host = "LocalHost";
  client.Port = server.Port();
  const Outcome outcome = Exchange(client);
  EXPECT_EQ(outcome.count, 3296289605u) << outcome.error;
  EXPECT_GE(outcome.oneWayDelay, 1050u);
  if (begun.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    waitBegins.set_value();  // the server is not left waiting
  }
}

// Each wait ends at its limit: a pause just inside it is waited out, and one just beyond it ends
// the exchange, every time. The server's pause counts from the moment the client's wait begins,
// so that a busy machine, which may hand the client its first byte late, changes nothing.
TEST(Loopback, EachWaitEndsAtItsLimit) {
  struct {
    int pauseMs;
    const char* error;
  } const cases[] = {
      {2400, ""},
      {2600, "Zeitüberschreitung beim Lesen"},
      {2600, "Zeitüberschreitung beim Lesen"},
      {2600, "Zeitüberschreitung beim Lesen"},
  };
  for (const auto& c : cases) {
    std::promise<void> waitBegins;
    const std::shared_future<void> begun = waitBegins.get_future().share();
    Server server({Server::Send({0xC4}), Server::Await([begun] { begun.wait(); }),
                   Server::Pause(c.pauseMs), Server::Send({0x79, 0x63, 0x45})});
    const TIdTime::System real = RealNet();
    WatchedSockets sockets(real.sockets, [&waitBegins] { waitBegins.set_value(); });
    TIdTime client(nullptr, {sockets, real.ticks, real.zone});
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    EXPECT_EQ(Exchange(client).error, c.error) << c.pauseMs << " ms";
    if (begun.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      waitBegins.set_value();  // the server is not left waiting
    }
  }
}

// A limit of 0 or below is no limit: the wait goes on until the bytes come, and does not give up
// at once.
TEST(Loopback, ALimitOfZeroOrBelowWaitsWithoutLimit) {
  for (const int timeout : {0, -1}) {
    Server server({Server::Send({0xC4}), Server::Pause(300), Server::Send({0x79, 0x63, 0x45})});
    TIdTime client(nullptr, RealNet());
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.Timeout = timeout;
    const Outcome outcome = Exchange(client);
    EXPECT_EQ(outcome.error, "") << timeout;
    EXPECT_EQ(outcome.count, 3296289605u) << timeout;
  }
}

// A silent server: the wait ends at the limit, not before, and the client hangs up.
TEST(Loopback, SilenceEndsAtTheLimitWithTheConnectionClosed) {
  Server server({Server::Silence()});
  TIdTime client(nullptr, RealNet());
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  client.Timeout = 2500;
  const Outcome outcome = Exchange(client);
  EXPECT_EQ(outcome.error, "Zeitüberschreitung beim Lesen");
  EXPECT_GE(outcome.took.count(), 2500);
  for (int i = 0; i < 100 && server.ClosedByClient() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server.ClosedByClient(), 1);
}

TEST(Loopback, ConnectFailures) {
  struct {
    const char* host;
    std::uint16_t port;
    const char* error;
  } const cases[] = {
      {"127.0.0.1", RefusingPort(), "Socket-Fehler # 10061\r\nVerbindung abgelehnt."},
      {"no-such-host.invalid", 37, "Socket-Fehler # 11001\r\nHost nicht gefunden."},
  };
  for (const auto& c : cases) {
    const int descriptors = OpenDescriptors();
    TIdTime client(nullptr, RealNet());
    client.Host = c.host;
    client.Port = c.port;
    EXPECT_EQ(Exchange(client).error, c.error) << c.host;
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.host;
  }
}

TEST(Loopback, ThousandExchangesLeaveNoDescriptorOpen) {
  // Counted with the servers gone too: a server may still hold a connection whose count the
  // client has already read.
  const int descriptors = OpenDescriptors();
  int counts = 0, zeros = 0, errors = 0;
  {
    Server answering({Server::Send(kCount), Server::Close()});
    Server hangingUp({Server::Send(kFirstHalf), Server::Close()});
    Server closing({Server::Close()});
    TIdTime client(nullptr, RealNet());
    client.Host = "127.0.0.1";
    for (int i = 0; i < 1000; ++i) {
      const Server& server = i % 3 == 0 ? answering : i % 3 == 1 ? hangingUp : closing;
      client.Port = server.Port();
      const Outcome outcome = Exchange(client);
      if (!outcome.error.empty()) {
        ++errors;
      } else if (outcome.count != 0) {
        ++counts;
      } else {
        ++zeros;
      }
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(counts, 334);
  EXPECT_EQ(zeros, 333);
  EXPECT_EQ(errors, 333);
}

}  // namespace
