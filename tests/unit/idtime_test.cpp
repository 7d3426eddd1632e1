/*
 * Runs the time client against scripted sockets, a scripted tick counter and a scripted zone, so
 * no network or real clock takes part. A test fills the script and the two counter readings, calls
 * ReadServerTime or ReadServerSeconds, then looks at the result and at what the fakes recorded.
 * The path under test goes from four bytes to a count of seconds since 1900, plus half the
 * measured span in whole seconds, plus the zone's offset, to a local date value in days. Failures
 * are checked by class, text and a closed socket. The fakes must outlive the clients, which keep
 * using them after construction.
 */
#include "timeproto/idtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "fake_system.h"
#include "net/error_codes.h"
#include "net/errors.h"

namespace {

// Date values count in days, so a second is 1/86400 of one.
constexpr double kSecond = 1.0 / 86400;

// A graceful close is a silent error, and still an error like any other.
static_assert(std::is_base_of_v<EIdSilentException, EIdConnClosedGracefully>);
static_assert(std::is_base_of_v<EIdException, EIdSilentException>);

// The pointer form of dynamic_cast yields null on a mismatch instead of throwing. It also accepts
// classes derived from Error, so a row that names EIdSocketError passes for a subclass too.
template <class Error>
bool IsA(const std::exception& e) {
  return dynamic_cast<const Error*>(&e) != nullptr;
}

// C4 79 63 45: 3296289605, 2004-06-15 12:00:05 UTC.
const std::vector<unsigned char> kJune15 = {0xC4, 0x79, 0x63, 0x45};

class TimeClientTest : public ::testing::Test {
 protected:
  TimeClientTest() {
    client.Host = "time.example";
    zone.offset = 7200;  // one hour east of UTC, in daylight time
  }

  // A server that sends these bytes and closes, answered after spanMs on the counter.
  void Answer(std::vector<unsigned char> bytes, std::uint32_t t0, std::uint32_t t1) {
    // Assigning replaces the whole script, so nothing left from an earlier answer reaches the next
    // read.
    sockets.script = {FakeSockets::Bytes(std::move(bytes)), FakeSockets::PeerClose()};
    // The client takes half the difference as the one-way delay: 1000000 and 1002400 give 1200 ms.
    counter.readings = {t0, t1};
  }

  // The fakes stand before the client because members are destroyed in reverse order: the client
  // goes first, while they still exist.
  FakeSockets sockets;
  FakeCounter counter;
  FakeZone zone;
  TIdTime client{nullptr, {sockets, counter, zone}};
};

TEST_F(TimeClientTest, NewClientHasTheProtocolDefaults) {
  TIdTime fresh(nullptr, {sockets, counter, zone});
  EXPECT_EQ(fresh.Port, 37);
  EXPECT_EQ(fresh.BaseDate, 2.0);
  EXPECT_EQ(fresh.Timeout, 2500);
  EXPECT_EQ(fresh.OneWayDelay, 0u);
  EXPECT_EQ(fresh.Host, "");
  EXPECT_FALSE(fresh.Connected());
}

TEST_F(TimeClientTest, WorkedExample) {
  Answer(kJune15, 1000000, 1002400);
  const double local = client.ReadServerTime();
  EXPECT_EQ(client.OneWayDelay, 1200u);
  // 2004-06-15 12:00:06 UTC (one second of delay) is 14:00:06 two hours east.
  EXPECT_NEAR(local, 38153.5834027, 1e-7);
  // 38153 is the local day's number, so what remains is the time of day, rounded here to whole
  // seconds. The tolerance of 1e-7 day above is under 9 ms, far too narrow to hide a missing
  // second.
  EXPECT_EQ(std::llround((local - 38153) * 86400), 14 * 3600 + 6);
  EXPECT_EQ(sockets.open, 0);
  EXPECT_EQ(sockets.resolved, std::vector<std::string>{"time.example"});
  EXPECT_EQ(sockets.ports, std::vector<std::uint16_t>{37});
  // One wait, since all four bytes came in one piece.
  EXPECT_EQ(sockets.waitLimits, std::vector<int>{2500});

  Answer(kJune15, 1000000, 1000080);
  EXPECT_NEAR(client.ReadServerTime(), 38153.5833912, 1e-7);
  EXPECT_EQ(client.OneWayDelay, 40u);
}

// Two roundings down follow each other: the span is halved as an integer, then the delay is cut to
// whole seconds. 500 to 2499 spans 1999, half is 999, and nothing is added; one tick more gives
// 1000 and a second. 0 to 4001 gives 2000 and two seconds.
TEST_F(TimeClientTest, DelayAddsWholeSecondsOnly) {
  struct {
    std::uint32_t t0, t1, delay;
    int addedSeconds;
  } const cases[] = {
      {500, 2499, 999, 0},          {500, 2500, 1000, 1}, {0, 4001, 2000, 2},
      {4294967290u, 5, 5, 0},  // the counter wrapped between the readings: 11 ms
      {4294966296u, 1000, 1000, 1},
  };
  for (const auto& c : cases) {
    Answer(kJune15, c.t0, c.t1);
    const double local = client.ReadServerTime();
    EXPECT_EQ(client.OneWayDelay, c.delay) << c.t0 << ".." << c.t1;
    EXPECT_NEAR(local, 38153.5833912 + c.addedSeconds * kSecond, 1e-7) << c.t0 << ".." << c.t1;
  }
}

// Unsigned 32-bit subtraction carries over a wrap of the counter: 4294967290 to 5 is 6 ticks up to
// 0 and 5 more, 11. Equal readings mean 0, not a full turn.
TEST(TickSpan, IsTheModularDifference) {
  EXPECT_EQ(TickSpan(1000000, 1002400), 2400u);
  EXPECT_EQ(TickSpan(7, 7), 0u);
  EXPECT_EQ(TickSpan(4294967290u, 5), 11u);
  EXPECT_EQ(TickSpan(4294967295u, 0), 1u);
}

TEST_F(TimeClientTest, BaseDateCountsInWholeDays) {
  zone.offset = 0;
  Answer(kJune15, 0, 0);
  const double fromDefault = client.ReadServerTime();
  // The fraction of the base is dropped: 2.75 must give exactly what the default 2.0 gives.
  client.BaseDate = 2.75;
  Answer(kJune15, 0, 0);
  EXPECT_EQ(client.ReadServerTime(), fromDefault);
  client.BaseDate = 0.0;
  Answer(kJune15, 0, 0);
  EXPECT_EQ(client.ReadServerTime(), fromDefault - 2);
}

// The count wraps on 2036-02-07 06:28:16 UTC. A sum with the top bit clear lies after it, one
// with the top bit set in 1968 to 2036.
TEST_F(TimeClientTest, CountsAfterTheWrapOf2036LieInTheNextEra) {
  // The era is chosen from the sum of count and delay, not from the count received. FF FF FF FF
  // plus one second wraps to 0, and that is a valid moment right at the wrap, although a received
  // count of 0 means no answer.
  zone.offset = 7200;                                       // two hours east
  const double wrap = 2 + 4294967296.0 / 86400 + 2.0 / 24;  // 2036-02-07 08:28:16 local
  struct {
    std::vector<unsigned char> bytes;
    std::uint32_t span;
    double local;
  } const cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0, wrap - kSecond},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 2400, wrap},  // the delay's second carries over the wrap
      {{0x00, 0x00, 0x00, 0x01}, 0, wrap + kSecond},
      {{0x7F, 0xFF, 0xFF, 0xFF}, 0, wrap + 2147483647.0 / 86400},          // 2104-02-26
      {{0x80, 0x00, 0x00, 0x00}, 0, 2 + 2147483648.0 / 86400 + 2.0 / 24},  // 1968-01-20
  };
  for (const auto& c : cases) {
    Answer(c.bytes, 0, c.span);
    // The cast prints the byte as a number, not as a character.
    EXPECT_NEAR(client.ReadServerTime(), c.local, 1e-9) << int(c.bytes[0]) << " " << c.span;
  }
}

// Once some bytes have come, a close, an abort (10053) or a shutdown (10058) ends the read quietly
// with 0. The same three before the first byte raise, as the table of failures below shows.
TEST_F(TimeClientTest, NoUsableAnswerIsZero) {
  // Two bytes, then the server hangs up.
  sockets.script = {FakeSockets::Bytes({0xC4, 0x79}), FakeSockets::PeerClose()};
  EXPECT_EQ(client.ReadServerTime(), 0.0);
  EXPECT_EQ(sockets.open, 0);
  // Three bytes, then the system reports the connection aborted or shut down.
  for (int code : {wsa::kConnectionAborted, wsa::kShutDown}) {
    sockets.script = {FakeSockets::Bytes({0xC4, 0x79, 0x63}), FakeSockets::Error(code)};
    EXPECT_EQ(client.ReadServerSeconds(), 0u) << code;
    EXPECT_EQ(sockets.open, 0);
  }
  // The zone is asked only once there is a count to convert.
  EXPECT_TRUE(zone.queriedAt.empty());

  // A count of 0 means the same, but the delay is still measured.
  Answer({0, 0, 0, 0}, 100, 700);
  EXPECT_EQ(client.ReadServerTime(), 0.0);
  EXPECT_EQ(client.OneWayDelay, 300u);
  EXPECT_TRUE(zone.queriedAt.empty());
}

// The pieces hold 1, 2 and 5 bytes. The count is complete with the first byte of the third, and
// the four bytes after it are ignored. The time limit starts anew for each piece, so a slow server
// may take longer than one Timeout in all.
TEST_F(TimeClientTest, PiecesAreGatheredWithAWaitEach) {
  sockets.script = {FakeSockets::Bytes({0xC4}), FakeSockets::Bytes({0x79, 0x63}),
                    FakeSockets::Bytes({0x45, 0x00, 0x01, 0x02, 0x03})};
  EXPECT_EQ(client.ReadServerSeconds(), 3296289605u);
  EXPECT_EQ(sockets.waitLimits, (std::vector<int>{2500, 2500, 2500}));
  EXPECT_EQ(sockets.open, 0);
}

TEST_F(TimeClientTest, LocalhostNeedsNoLookup) {
  for (const char* host : {"LOCALHOST", "localhost", "LocalHost"}) {
    client.Host = host;
    Answer(kJune15, 0, 0);
    client.ReadServerSeconds();
  }
  // The name is matched without regard to case and replaced by the address before the resolver
  // sees it.
  EXPECT_EQ(sockets.resolved, std::vector<std::string>(3, "127.0.0.1"));
}

TEST_F(TimeClientTest, RunsAgainAfterEveryOutcome) {
  sockets.script = {FakeSockets::Silence()};
  EXPECT_THROW(client.ReadServerSeconds(), EIdReadTimeout);
  Answer(kJune15, 0, 0);
  EXPECT_EQ(client.ReadServerSeconds(), 3296289605u);
  Answer(kJune15, 0, 0);
  EXPECT_EQ(client.ReadServerSeconds(), 3296289605u);
  client.CloseConnection();
  client.CloseConnection();
  EXPECT_EQ(sockets.open, 0);
  // One close for each of the three reads, the timed-out one included; the two extra
  // CloseConnection calls find nothing open and add none.
  EXPECT_EQ(sockets.closes, 3);
}

// What each failure raises, with which text, and that the socket is closed when it leaves.
TEST_F(TimeClientTest, FailuresRaiseTheirClassWithTheirText) {
  struct Case {
    const char* when;
    // Lambdas without captures convert to plain function pointers, so a row can carry its own
    // setup.
    void (*arrange)(FakeSockets&);
    const char* text;
    bool (*isClass)(const std::exception&);
  };
  const Case cases[] = {
      {"no socket", [](FakeSockets& s) { s.noSocket = true; },
       "Socket kann nicht zugewiesen werden.", &IsA<EIdInvalidSocket>},
      {"no local port left", [](FakeSockets& s) { s.connectError = wsa::kAddressInUse; },
       "Socket konnte nicht gebunden werden. Adresse und Port werden bereits benutzt.",
       &IsA<EIdCouldNotBindSocket>},
      {"unknown host", [](FakeSockets& s) { s.resolveError = wsa::kHostNotFound; },
       "Socket-Fehler # 11001\r\nHost nicht gefunden.", &IsA<EIdSocketError>},
      {"refused", [](FakeSockets& s) { s.connectError = wsa::kConnectionRefused; },
       "Socket-Fehler # 10061\r\nVerbindung abgelehnt.", &IsA<EIdSocketError>},
      {"connect timed out", [](FakeSockets& s) { s.connectError = wsa::kTimedOut; },
       "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.", &IsA<EIdSocketError>},
      {"network unreachable", [](FakeSockets& s) { s.connectError = wsa::kNetworkUnreachable; },
       "Socket-Fehler # 10051\r\nDas Netzwerk ist nicht erreichbar.", &IsA<EIdSocketError>},
      {"host unreachable", [](FakeSockets& s) { s.connectError = wsa::kHostUnreachable; },
       "Socket-Fehler # 10065\r\nKeine Route zum Host.", &IsA<EIdSocketError>},
      {"closed at once", [](FakeSockets& s) { s.script = {FakeSockets::PeerClose()}; },
       "Die Verbindung wurde erfolgreich geschlossen.", &IsA<EIdConnClosedGracefully>},
      {"silence", [](FakeSockets& s) { s.script = {FakeSockets::Silence()}; },
       "Zeitüberschreitung beim Lesen", &IsA<EIdReadTimeout>},
      {"silence after two bytes",
       [](FakeSockets& s) {
         // Silence raises even after some bytes, unlike a close at the same point.
         s.script = {FakeSockets::Bytes({1, 2}), FakeSockets::Silence()};
       },
       "Zeitüberschreitung beim Lesen", &IsA<EIdReadTimeout>},
      {"aborted before any byte",
       [](FakeSockets& s) { s.script = {FakeSockets::Error(wsa::kConnectionAborted)}; },
       "Socket-Fehler # 10053\r\nDie Software hat den Abbruch der Verbindung verursacht.",
       &IsA<EIdSocketError>},
      {"shut down before any byte",
       [](FakeSockets& s) { s.script = {FakeSockets::Error(wsa::kShutDown)}; },
       "Socket-Fehler # 10058\r\nNach Schließen des Socket kann weder gesendet noch empfangen "
       "werden.",
       &IsA<EIdSocketError>},
      {"reset after two bytes",
       [](FakeSockets& s) {
         // A reset also raises after some bytes; the quiet end covers 10053 and 10058 but not
         // 10054.
         s.script = {FakeSockets::Bytes({1, 2}), FakeSockets::Error(wsa::kConnectionReset)};
       },
       "Socket-Fehler # 10054\r\nDie Verbindung wurde von Peer zurückgesetzt.",
       &IsA<EIdSocketError>},
  };
  for (const Case& c : cases) {
    // New sockets and a new client per row keep one failure's settings out of the next.
    FakeSockets scripted;
    c.arrange(scripted);
    TIdTime fresh(nullptr, {scripted, counter, zone});
    fresh.Host = "time.example";
    try {
      fresh.ReadServerTime();
      ADD_FAILURE() << c.when << ": nothing raised";
    } catch (const EIdException& e) {
      EXPECT_EQ(e.Message, c.text) << c.when;
      EXPECT_TRUE(c.isClass(e)) << c.when;
    }
    // The client is still alive here, so the socket was closed by the failing read and not by the
    // destructor.
    EXPECT_EQ(scripted.open, 0) << c.when;
    EXPECT_FALSE(fresh.Connected()) << c.when;
  }
}

// The offset is the zone's at the moment the answer names (the delay's second included), not at
// the clock's moment, and exact to the second.
TEST_F(TimeClientTest, TheZonesOffsetIsTheOneInForceAtTheServersTime) {
  // The count 3296289605 less 2208988800, the seconds from 1900 to 1970, is 1087300805; the delay
  // adds one.
  constexpr UnixSeconds kJune15At120006 = 1087300806;  // 2004-06-15 12:00:06 UTC
  struct {
    const char* zone;
    std::int32_t offset;  // seconds east
    // The new offset holds from this very second on: a change at 12:00:06 already counts, one at
    // 12:00:07 does not yet.
    std::optional<UnixSeconds> changesAt;
    std::int32_t offsetAfterChange;
    std::int32_t localSecondsOfDay;
  } const cases[] = {
      {"two hours east", 7200, std::nullopt, 0, 14 * 3600 + 6},
      {"five hours west", -18000, std::nullopt, 0, 7 * 3600 + 6},
      {"an offset with seconds, +1:00:30", 3630, std::nullopt, 0, 13 * 3600 + 30 + 6},
      {"an offset with seconds, +5:45:59", 20759, std::nullopt, 0, 17 * 3600 + 46 * 60 + 5},
      {"summer time began in between", 3600, kJune15At120006, 7200, 14 * 3600 + 6},
      {"summer time begins a second later", 3600, kJune15At120006 + 1, 7200, 13 * 3600 + 6},
  };
  for (const auto& c : cases) {
    // The reset also empties queriedAt, so the check below sees this row's single query.
    zone = {};
    zone.offset = c.offset;
    zone.changesAt = c.changesAt;
    zone.offsetAfterChange = c.offsetAfterChange;
    Answer(kJune15, 1000000, 1002400);  // one second of delay
    const double local = client.ReadServerTime();
    EXPECT_EQ(zone.queriedAt, std::vector<UnixSeconds>{kJune15At120006}) << c.zone;
    EXPECT_EQ(client.ZoneOffset, zone.OffsetAt(kJune15At120006)) << c.zone;
    EXPECT_EQ(std::llround((local - 38153) * 86400), c.localSecondsOfDay) << c.zone;
  }
  // The bias has the opposite sign of the offset: one hour west, -3600, is +60 minutes as a
  // fraction of a day.
  EXPECT_DOUBLE_EQ(ZoneBiasDays(-3600), 60 / 1440.0);
  EXPECT_DOUBLE_EQ(ZoneBiasDays(7200), -120 / 1440.0);
}

TEST_F(TimeClientTest, AFailedZoneQueryRaisesAfterTheConnectionIsClosed) {
  zone.fails = true;
  Answer(kJune15, 0, 0);
  try {
    client.ReadServerTime();
    ADD_FAILURE() << "nothing raised";
  } catch (const EIdException& e) {
    EXPECT_EQ(e.Message, "Die Zeitzone ist unbekannt");
  }
  EXPECT_EQ(sockets.open, 0);
}

// The texts are compared exactly, with the blank that ends 10035 and the full stop that 10066
// lacks. A code without a text, such as 11002 or 32, still gives its number and the line break.
TEST(SocketErrorMessage, KeepsTheTextsAsTheyStand) {
  EXPECT_EQ(SocketErrorMessage(10035), "Socket-Fehler # 10035\r\nDie Operation würde blockieren. ");
  EXPECT_EQ(SocketErrorMessage(10066), "Socket-Fehler # 10066\r\nVerzeichnis ist nicht leer");
  EXPECT_EQ(SocketErrorMessage(10013), "Socket-Fehler # 10013\r\nZugriff verweigert.");
  EXPECT_EQ(SocketErrorMessage(11002), "Socket-Fehler # 11002\r\n");
  EXPECT_EQ(SocketErrorMessage(32), "Socket-Fehler # 32\r\n");
  EXPECT_EQ(EIdSocketError(10061).LastError, 10061);
}

// A plain TEST, because the fixture's own client would already keep the layer up. The owner
// deletes both clients at the end of the block, and the single cleanup comes with the last of
// them.
TEST(SocketLayer, IsUpWhileAnyClientLives) {
  FakeSockets sockets;
  FakeCounter counter;
  FakeZone zone;
  {
    TComponent owner(nullptr);
    new TIdTime(&owner, {sockets, counter, zone});
    new TIdTime(&owner, {sockets, counter, zone});
    EXPECT_EQ(sockets.startups, 1);
    EXPECT_EQ(sockets.cleanups, 0);
  }
  EXPECT_EQ(sockets.cleanups, 1);
}

}  // namespace
