// The connect on Linux: its own limit, a signal while it waits, no local port left. Each case
// makes what it needs in the sandbox's own network: SYNs that get no answer come from a listener
// whose accept queue is full (SilentListener).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "net/errors.h"
#include "real_system.h"
#include "sandbox_check.h"
#include "test_names.h"
#include "time_server.h"
#include "timeproto/idtime.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::vector<unsigned char> kCount = {0xC4, 0x79, 0x63, 0x45};  // 3296289605
constexpr const char* kConnectTimedOut =
    "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.";

struct Outcome {
  std::uint32_t count = 0;
  std::string error;
  milliseconds took{};
};

Outcome Exchange(std::uint16_t port, int connectTimeoutMs = TIdTCPClient::kConnectTimeoutMs) {
  TIdTime client(nullptr, RealNet());
  client.Host = "127.0.0.1";
  client.Port = port;
  client.ConnectTimeout = connectTimeoutMs;
  Outcome outcome;
  const auto start = steady_clock::now();
  try {
    outcome.count = client.ReadServerSeconds();
  } catch (const EIdException& e) {
    outcome.error = e.Message;
  }
  outcome.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  return outcome;
}

class PosixConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InSandbox()) GTEST_SKIP() << "needs the sandbox's own network: tests/sandbox";
  }
};

TEST_F(PosixConnect, AnUnansweredConnectGivesUpAtItsLimit) {
  SilentListener full("127.0.0.1", 0);
  const Outcome outcome = Exchange(full.Port(), 300);
  EXPECT_EQ(outcome.error, kConnectTimedOut);
  EXPECT_GE(outcome.took.count(), 300);
  EXPECT_LT(outcome.took.count(), 5000);
}

// As long as Windows waits, not the two minutes of Linux's own SYN retries.
TEST_F(PosixConnect, ByDefaultItGivesUpAfterTwentyOneSeconds) {
  SilentListener full("127.0.0.1", 0);
  const Outcome outcome = Exchange(full.Port());
  EXPECT_EQ(outcome.error, kConnectTimedOut);
  EXPECT_GE(outcome.took.count(), 21000);
  EXPECT_LT(outcome.took.count(), 30000);
}

// The kernel goes on connecting after the signal; so does the client.
TEST_F(PosixConnect, ASignalWhileItWaitsDoesNotEndTheConnect) {
  SilentListener full("127.0.0.1", 0);
  struct sigaction ignore = {}, before = {};
  ignore.sa_handler = [](int) {};  // and no SA_RESTART: the wait is interrupted
  sigaction(SIGALRM, &ignore, &before);

  // Once the signal has come, the queue is emptied; the client's next try of its SYN gets through
  // and is answered.
  std::thread server([&] {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::this_thread::sleep_for(milliseconds(300));
    close(accept(full.Listener(), nullptr, nullptr));  // the filler
    const int connection = accept(full.Listener(), nullptr, nullptr);
    send(connection, kCount.data(), kCount.size(), 0);
    close(connection);
  });
  const itimerval soon{{0, 0}, {0, 100'000}};
  setitimer(ITIMER_REAL, &soon, nullptr);
  const Outcome outcome = Exchange(full.Port());
  server.join();
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.count, 3296289605u);
}

// The connect binds the local end itself; with no local port left that is the bind failure.
TEST_F(PosixConnect, NoLocalPortLeftIsTheBindFailure) {
  LoopbackTimeServer server({LoopbackTimeServer::Silence()});
  constexpr const char* kRange = "/proc/sys/net/ipv4/ip_local_port_range";
  std::string low, high;
  std::ifstream(kRange) >> low >> high;
  ASSERT_TRUE(std::ofstream(kRange) << "40000 40000") << "the sandbox's network lets us narrow it";

  const int holder = socket(AF_INET, SOCK_STREAM, 0);  // takes the one port
  const sockaddr_in address = LoopbackAddress(server.Port());
  ASSERT_EQ(connect(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const Outcome outcome = Exchange(server.Port());
  close(holder);
  std::ofstream(kRange) << low << " " << high;
  EXPECT_EQ(outcome.error,
            "Socket konnte nicht gebunden werden. Adresse und Port werden bereits benutzt.");
}

// No descriptor left for a socket: the system's EMFILE is this machine's failure, which with
// nothing else under way is that there is no socket to be had. In a child, whose limit goes with
// it: the lowest free descriptor is the last one allowed.
TEST_F(PosixConnect, NoDescriptorLeftIsNoSocket) {
  LoopbackTimeServer server({LoopbackTimeServer::Send(kCount), LoopbackTimeServer::Close()});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int free = dup(0);
    close(free);
    const rlimit limit{static_cast<rlim_t>(free), static_cast<rlim_t>(free)};
    setrlimit(RLIMIT_NOFILE, &limit);
    _exit(Exchange(server.Port()).error == "Socket kann nicht zugewiesen werden." ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Every address of a name is asked for, whatever addresses this machine has: with an IPv4
// address besides loopback (and no IPv6 one), a name whose only address is ::1 still resolves to
// ::1 alone, as it would not where the resolver were asked for the machine's families only
// (AI_ADDRCONFIG). The address is added in the sandbox's own network.
TEST_F(PosixConnect, EveryAddressIsAskedForWhateverTheMachineHas) {
  ASSERT_TRUE(AddTestNames(CHRONAVO_TEST_HOSTS));
  ASSERT_EQ(std::system("ip address add 192.0.2.7/32 dev lo"), 0);
  std::vector<SocketApi::Address> found;
  EXPECT_EQ(RealNet().sockets.Resolve("v6-only.chronavo.test", found), 0);
  std::vector<std::string> texts;
  for (const SocketApi::Address& address : found) texts.push_back(address.text);
  EXPECT_EQ(texts, std::vector<std::string>{"::1"});
  EXPECT_EQ(std::system("ip address del 192.0.2.7/32 dev lo"), 0);
}

}  // namespace
