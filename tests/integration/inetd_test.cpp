// The client against a Time server nobody here wrote: the internal time service of Debian's
// openbsd-inetd, started inside the sandbox on port 37.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "net/errors.h"
#include "real_system.h"
#include "sandbox_check.h"
#include "timeproto/idtime.h"

namespace {

constexpr const char* kInetd = "/usr/sbin/inetd";
constexpr std::int64_t kUnixEpochSince1900 = 2208988800;

TEST(Inetd, InternalTimeServiceGivesTheClocksTime) {
  if (!InSandbox()) {
    GTEST_SKIP() << "needs the sandbox's own network: tests/sandbox";
  }
  if (access(kInetd, X_OK) != 0) GTEST_SKIP() << kInetd << " is not installed";

  const auto dir =
      std::filesystem::temp_directory_path() / ("chronavo-inetd-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto config = dir / "inetd.conf";
  std::ofstream(config) << "time stream tcp nowait root internal\n";

  // Ended on every way out of the test, a failed one too: a daemon left running would hold the
  // test runner's output open.
  const ChildProcess inetd({kInetd, "-d", config.string()}, (dir / "inetd.log").string());

  TIdTime client(nullptr, RealNet());
  client.Host = "localhost";
  std::uint32_t count = 0;
  // inetd needs a moment to listen.
  for (int attempt = 0; attempt < 100 && count == 0; ++attempt) {
    try {
      count = client.ReadServerSeconds();
    } catch (const EIdSocketError& e) {
      if (e.LastError != 10061) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::filesystem::remove_all(dir);

  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::int64_t expected = (now + kUnixEpochSince1900) & 0xFFFFFFFF;
  EXPECT_NEAR(static_cast<double>(count), static_cast<double>(expected), 2.0);
  EXPECT_FALSE(client.Connected());
}

TEST(ChildProcess, EndsWhatATestStartedOnEveryWayOut) {
  pid_t started = -1;
  try {
    const ChildProcess daemon({"/bin/sleep", "600"}, "/dev/null");
    started = daemon.Pid();
    throw std::runtime_error("an assertion's exception, a failed exchange");
  } catch (const std::runtime_error&) {
  }
  ASSERT_GT(started, 0);
  EXPECT_EQ(kill(started, 0), -1) << "still running";
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
