// systemd's real time service, timedated, on a bus of the test's own: how the program sets the
// clock where it may not set it itself. Each case is one start of the program (sync_run) with the
// clock shim preloaded; the program and timedated share the shim's virtual clock, and the
// program's own sets are refused, as for a user without the right, unless a case says otherwise.
// Runs in the sandbox only.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "copy_into.h"
#include "private_system_bus.h"
#include "sandbox_check.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAnswer = "E99EB6C5";           // 2024-03-15 12:00:05 UTC
constexpr double kAnswerUtc = 1710504005.0;           // the same, in seconds since 1970
constexpr const char* kClockBefore = "1710504002.4";  // the clock 2.6 s slow
constexpr const char* kNtpUnit = "chronavo-test-ntp.service";
constexpr const char* kUser = "1000";  // a user of the sandbox without root's standing
constexpr const char* kPolkitd = "/usr/lib/polkit-1/polkitd";

const std::vector<std::string> kSetLines = {"old: 15.03.2024 13:00:02", "slow: 02sec ",
                                            "new: 15.03.2024 13:00:05"};
const std::vector<std::string> kRefusedLines = {"", "Error while setting time!", ""};

std::vector<std::string> LinesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TextOf(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// After a set through the bus, the device nodes of the hardware clock are written: the kernel
// refuses that in the sandbox, and they stay hidden all the same.
void HideHardwareClocks() {
  for (const auto& entry : fs::directory_iterator("/dev")) {
    if (entry.path().filename().string().starts_with("rtc")) {
      ASSERT_EQ(mount("/dev/null", entry.path().c_str(), nullptr, MS_BIND, nullptr), 0);
    }
  }
}

struct Start {
  int exitCode;
  std::vector<std::string> lines;
  std::string standardError;
  double seconds;  // how long the start took
};

class TimedatedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/chronavo-timedated.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    // Users of the sandbox other than root write their logs and the shared clock here too.
    fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit);
    shim_ = CopyInto(CHRONAVO_CLOCK_SHIM, folder_);
    standin_ = CopyInto(CHRONAVO_UNIT_STANDIN, folder_);
    HideHardwareClocks();
  }
  void TearDown() override {
    bus_.reset();
    if (!HasFailure()) fs::remove_all(folder_);
  }

  // The bus with the stand-in for the service manager, which reports the time-sync unit in
  // ntpState, with timedated on offer unless told otherwise, and polkit's daemon if asked for.
  void StartBus(const std::string& ntpState, bool offerTimedated = true, bool offerPolkit = false,
                const std::string& timedatedStartDelay = {}) {
    const std::string folder = folder_.string();
    std::map<std::string, std::string> services = {
        {"org.freedesktop.systemd1",
         PrivateSystemBus::OnBus(folder, standin_ + " " + kNtpUnit + " " + ntpState)}};
    if (offerPolkit) {
      services["org.freedesktop.PolicyKit1"] =
          PrivateSystemBus::OnBus(folder, std::string(kPolkitd) + " --no-debug");
    }
    if (offerTimedated) {
      services["org.freedesktop.timedate1"] =
          PrivateSystemBus::Timedated(folder, shim_, Clock(), kNtpUnit,
                                      (folder_ / "timedated-sets").string(), timedatedStartDelay);
    }
    bus_ = std::make_unique<PrivateSystemBus>(folder_.string(), services);
    // On a real machine the service manager is always up; start its stand-in now.
    ChildProcess ping({"/usr/bin/busctl", "--address=" + Address(), "call",
                       "org.freedesktop.systemd1", "/", "org.freedesktop.DBus.Peer", "Ping"},
                      folder_ / "ping.log");
    ASSERT_EQ(ping.Wait(), 0) << TextOf(folder_ / "ping.log");
  }

  // One start as user (root unless given), allowed to set the clock itself or not. With
  // whileHeld, the process is held at its start, under the pid it keeps, until whileHeld(pid)
  // returns.
  Start StartProgram(bool maySetClock, const std::string& user = "0",
                     const std::function<void(pid_t)>& whileHeld = {}) {
    const fs::path gate = folder_ / "gate";
    std::vector<std::string> argv;
    if (whileHeld) {
      mkfifo(gate.c_str(), 0600);
      argv = {"/bin/sh", "-c", "read -r _ <\"$0\" && exec \"$@\"", gate.string()};
    }
    if (user != "0") {
      argv.insert(argv.end(),
                  {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"});
    }
    argv.insert(argv.end(),
                {"/usr/bin/env", "DBUS_SYSTEM_BUS_ADDRESS=" + Address(), "TZ=Europe/Berlin",
                 "LC_ALL=de_DE.UTF-8", "LD_PRELOAD=" + shim_, "CHRONAVO_SHIM_CLOCK=" + Clock(),
                 std::string("CHRONAVO_SHIM_NOW=") + kClockBefore,
                 "CHRONAVO_SHIM_LOG=" + (folder_ / "program-sets").string(),
                 "CHRONAVO_SHIM_READS=" + (folder_ / "program-reads").string(),
                 std::string("CHRONAVO_SHIM_DENY=") + (maySetClock ? "0" : "1"), CHRONAVO_SYNC_RUN,
                 kAnswer});
    const auto began = std::chrono::steady_clock::now();
    ChildProcess program(argv, folder_ / "out", folder_ / "err");
    if (whileHeld) {
      whileHeld(program.Pid());
      // The gate's reader is the held shell, which may not have opened it yet.
      for (int i = 0; i < 1000; ++i) {
        if (const int fd = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
          EXPECT_EQ(write(fd, "\n", 1), 1);
          close(fd);
          break;
        }
        usleep(10000);
      }
    }
    const int code = program.Wait();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    return {code, LinesOf(folder_ / "out"), TextOf(folder_ / "err"), took.count()};
  }

  // polkit with our rule as its only one (or the rule given), and user 1000 a member of the group
  // the rule names, or not: polkit reads membership from the group database.
  void UseOurPolkitRule(bool member, const fs::path& rule = CHRONAVO_POLKIT_RULE) {
    const fs::path rules = folder_ / "rules.d";
    fs::create_directory(rules);
    fs::copy_file(rule, rules / "50-chronavo.rules");
    std::ofstream(folder_ / "passwd")
        << WithoutUser1000("/etc/passwd") << "tester:x:1000:1000::/tmp:/bin/sh\n";
    std::ofstream(folder_ / "group") << WithoutUser1000("/etc/group") << "tester:x:1000:\n"
                                     << "chronavo:x:2000:" << (member ? "tester" : "") << "\n";
    const std::pair<fs::path, const char*> mounts[] = {
        {rules, "/etc/polkit-1/rules.d"},
        {rules, "/usr/share/polkit-1/rules.d"},
        {folder_ / "passwd", "/etc/passwd"},
        {folder_ / "group", "/etc/group"},
    };
    for (const auto& [from, onto] : mounts) {
      ASSERT_EQ(mount(from.c_str(), onto, nullptr, MS_BIND, nullptr), 0) << onto;
    }
  }
  static std::string WithoutUser1000(const char* database) {
    std::string kept;
    for (const std::string& line : LinesOf(database)) {
      if (line.find(":1000:") == std::string::npos) kept += line + "\n";
    }
    return kept;
  }

  // Seconds by which the shared virtual clock is ahead of the true time now. The true time is the
  // server's at the program's reading of the clock, which followed the answer at once, plus the
  // time since.
  double ClockAheadOfTheTrueTime() const {
    std::ifstream reads(folder_ / "program-reads");
    long long virtualAtReading = 0, monotonicAtReading = 0;
    reads >> virtualAtReading >> monotonicAtReading;
    long long offset = 0;
    std::ifstream(Clock(), std::ios::binary).read(reinterpret_cast<char*>(&offset), sizeof offset);
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const long long monotonicNow = mono.tv_sec * 1000000000LL + mono.tv_nsec;
    const double trueNow = kAnswerUtc + (monotonicNow - monotonicAtReading) / 1e9;
    return (offset + monotonicNow) / 1e9 - trueNow;
  }

  std::string Address() const { return PrivateSystemBus::AddressIn(folder_.string()); }
  std::string Clock() const { return (folder_ / "clock").string(); }
  std::vector<std::string> ProgramSets() const { return LinesOf(folder_ / "program-sets"); }
  std::vector<std::string> TimedatedSets() const { return LinesOf(folder_ / "timedated-sets"); }
  bool TimedatedStarted() const {
    return TextOf(folder_ / "bus.log").find("'org.freedesktop.timedate1'") != std::string::npos;
  }

  fs::path folder_;
  std::string shim_, standin_;  // copies in folder_
  std::unique_ptr<PrivateSystemBus> bus_;
};

// The correction is the server's time minus the reading the top line shows, so whatever passes
// after it (the bus, the service's start on demand, a password prompt) is counted in: the clock
// ends on the true time, not on the server's answer.
TEST_F(TimedatedTest, SetsTheClockForAProgramWithoutTheRight) {
  for (const char* startDelay : {"", "1.5"}) {
    SCOPED_TRACE(std::string("timedated's start-up delayed by ") + startDelay + " s");
    TearDown();
    SetUp();
    StartBus("inactive", true, false, startDelay);
    const Start start = StartProgram(/*maySetClock=*/false);
    EXPECT_EQ(start.exitCode, 0);
    EXPECT_EQ(start.lines, kSetLines);
    EXPECT_EQ(start.standardError, "");
    EXPECT_EQ(ProgramSets(), std::vector<std::string>{"denied"});
    EXPECT_EQ(TimedatedSets().size(), 1u);
    // The reading's fields drop its part of a millisecond, which the correction then adds.
    const double ahead = ClockAheadOfTheTrueTime();
    EXPECT_GE(ahead, -0.001);
    EXPECT_LT(ahead, 0.005);
  }
}

TEST_F(TimedatedTest, RefusalsShowInTheWindowAndSayWhyOnStandardError) {
  struct Case {
    const char* name;
    const char* ntpState;  // nullptr: no bus at all
    bool offerTimedated;
    const char* reason;
  } const cases[] = {
      {"automatic synchronisation on", "active", true,
       "automatic time synchronisation is on; turn it off with \"timedatectl set-ntp false\" to "
       "set the clock by hand"},
      {"no time service on the bus", "inactive", false,
       "no time service (org.freedesktop.timedate1) on the system bus"},
      {"no bus at the address", nullptr, false, "no system bus: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.ntpState != nullptr) StartBus(c.ntpState, c.offerTimedated);
    const Start start = StartProgram(/*maySetClock=*/false);
    EXPECT_EQ(start.exitCode, 0);
    EXPECT_EQ(start.lines, kRefusedLines);
    EXPECT_EQ(start.standardError,
              std::string("chronavo: the clock was not set: ") + c.reason + "\n");
    EXPECT_TRUE(TimedatedSets().empty());
    // Nothing waits on a bus that is not there.
    if (c.ntpState == nullptr) {
      EXPECT_LT(start.seconds, 1.0);
    }
  }
}

// A socket that takes the connection and never answers, where the system bus should be: the run
// gives up within the bus's limit, and says that the bus did not answer.
TEST_F(TimedatedTest, ABusThatNeverAnswersIsTheBussFailure) {
  const int mute = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder_ / "system_bus_socket").string();
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(mute, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(mute, 8), 0);
  const Start start = StartProgram(/*maySetClock=*/false);
  close(mute);
  EXPECT_EQ(start.lines, kRefusedLines);
  EXPECT_EQ(start.standardError,
            "chronavo: the clock was not set: the system bus did not answer\n");
  EXPECT_LT(start.seconds, 15.0);
}

// The bus goes away while the call waits for a time service that is still starting: that is the
// bus's failure, and the run says so, not that the service refused.
TEST_F(TimedatedTest, ABusLostMidCallIsTheBussFailure) {
  StartBus("inactive", true, false, /*timedatedStartDelay=*/"30");
  std::thread bussEnd([this] {
    for (int i = 0; i < 1500 && !TimedatedStarted(); ++i) usleep(20000);
    bus_.reset();
  });
  const Start start = StartProgram(/*maySetClock=*/false);
  bussEnd.join();
  EXPECT_EQ(start.exitCode, 0);
  EXPECT_EQ(start.lines, kRefusedLines);
  EXPECT_EQ(start.standardError,
            "chronavo: the clock was not set: the system bus failed: Connection reset by peer\n");
  EXPECT_TRUE(TimedatedSets().empty());
}

// The request lets polkit ask the user: both the message's flag and the method's argument say
// so, and the set is relative. Read off the bus by a monitor.
TEST_F(TimedatedTest, TheRequestLetsPolkitAskAndIsACorrection) {
  StartBus("inactive");
  const fs::path seen = folder_ / "monitor.log";
  ChildProcess monitor(
      {"/usr/bin/busctl", "--address=" + Address(), "monitor", "org.freedesktop.timedate1"},
      seen.string());
  for (int i = 0;
       i < 500 && TextOf(seen).find("Monitoring bus message stream.") == std::string::npos; ++i) {
    usleep(20000);
  }
  ASSERT_NE(TextOf(seen).find("Monitoring bus message stream."), std::string::npos);
  EXPECT_EQ(StartProgram(/*maySetClock=*/false).lines, kSetLines);

  // busctl writes the call's header line, then its path and member, then its body.
  const std::regex call(
      R"(Type=method_call +Endian=. +Flags=([0-9]+)[^\n]*\n[^\n]*Member=SetTime\n)"
      R"((?:[^\n]*\n)*?\s*MESSAGE "xbb" \{\n\s*INT64 (-?[0-9]+);\n\s*BOOLEAN (true|false);)"
      R"(\n\s*BOOLEAN (true|false);)");
  std::smatch found;
  std::string text;
  for (int i = 0; i < 250 && !std::regex_search(text = TextOf(seen), found, call); ++i) {
    usleep(20000);
  }
  ASSERT_FALSE(found.empty()) << text;
  constexpr int kAllowInteractiveAuthorization = 0x4;
  EXPECT_NE(std::stoi(found[1]) & kAllowInteractiveAuthorization, 0) << "flags " << found[1];
  EXPECT_EQ(found[3], "true") << "relative";
  EXPECT_EQ(found[4], "true") << "interactive";
  // The correction: 2.6 s, the server's time minus the reading.
  EXPECT_NEAR(std::stoll(found[2]) / 1e6, 2.6, 0.01);
}

// The service unit's condition asks the time service whether automatic synchronisation runs, as
// the time service asks before a set by hand, and skips the run while it does.
TEST_F(TimedatedTest, TheServiceUnitSkipsItsRunWhileAutomaticSynchronisationRuns) {
  std::string condition;
  for (const std::string& line : LinesOf(CHRONAVO_SERVICE_UNIT)) {
    if (line.starts_with("ExecCondition=")) condition = line.substr(line.find('=') + 1);
  }
  ASSERT_FALSE(condition.empty());
  for (const auto& [ntpState, runs] : {std::pair{"active", false}, std::pair{"inactive", true}}) {
    SCOPED_TRACE(ntpState);
    TearDown();
    SetUp();
    StartBus(ntpState);
    ChildProcess check(
        {"/usr/bin/env", "DBUS_SYSTEM_BUS_ADDRESS=" + Address(), "/bin/sh", "-c", condition},
        folder_ / "condition.log");
    EXPECT_EQ(check.Wait() == 0, runs) << TextOf(folder_ / "condition.log");
  }
}

TEST_F(TimedatedTest, WithTheRightTheClockIsSetDirectlyAndTheBusIsNotAsked) {
  StartBus("inactive");
  const Start start = StartProgram(/*maySetClock=*/true);
  EXPECT_EQ(start.lines, kSetLines);
  EXPECT_EQ(ProgramSets(), std::vector<std::string>{"1710504005.000000000"});
  EXPECT_FALSE(TimedatedStarted());
  EXPECT_TRUE(TimedatedSets().empty());
}

}  // namespace

namespace {

// Starts with a caller without root's standing: user 1000, who exists in the sandbox only when it
// was started by root or by a user with subordinate ids.
class SecondUserTest : public TimedatedTest {
 protected:
  void SetUp() override {
    if (!SandboxHasUser(std::stoul(kUser))) GTEST_SKIP() << kNeedsASecondUser;
    TimedatedTest::SetUp();
  }
};

TEST_F(SecondUserTest, ACallerWithoutTheRightIsRefusedWhereNoPolkitDecides) {
  StartBus("inactive");
  const Start start = StartProgram(/*maySetClock=*/false, kUser);
  EXPECT_EQ(start.exitCode, 0);
  EXPECT_EQ(start.lines, kRefusedLines);
  EXPECT_EQ(start.standardError,
            "chronavo: the clock was not set: not authorised to set the time, or the password "
            "prompt was dismissed\n");
  EXPECT_TRUE(TimedatedSets().empty());
}

// The caller, and polkit's daemon, which runs as its own user, decides on it.
class PolkitRuleTest : public SecondUserTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kPolkitd)) GTEST_SKIP() << "polkit's daemon is not installed";
    SecondUserTest::SetUp();
  }
};

TEST_F(PolkitRuleTest, LetsAMemberOfTheGroupSetTheClockWithoutAPassword) {
  UseOurPolkitRule(/*member=*/true);
  StartBus("inactive", true, /*offerPolkit=*/true);
  const Start start = StartProgram(/*maySetClock=*/false, kUser);
  EXPECT_EQ(start.lines, kSetLines);
  EXPECT_EQ(start.standardError, "");
  EXPECT_EQ(TimedatedSets().size(), 1u);
}

// What the rule grants in truth: systemd's policy makes set-time imply setting the zone and
// switching automatic synchronisation, and the rule asks for no session, so a member may do all
// three from anywhere, ssh and cron included (here: a process in no session at all).
TEST_F(PolkitRuleTest, AMemberMaySetTheZoneAndSynchronisationTooFromAnySession) {
  UseOurPolkitRule(/*member=*/true);
  StartBus("inactive", false, /*offerPolkit=*/true);
  struct {
    const char* action;
    int status;  // pkcheck's: 0 authorised, 2 only with a password
  } const cases[] = {
      {"org.freedesktop.timedate1.set-time", 0},
      {"org.freedesktop.timedate1.set-timezone", 0},
      {"org.freedesktop.timedate1.set-ntp", 0},
      {"org.freedesktop.timedate1.set-local-rtc", 2},
  };
  for (const auto& c : cases) {
    ChildProcess check(
        {"/usr/bin/setpriv", "--reuid=" + std::string(kUser), "--regid=" + std::string(kUser),
         "--init-groups", "/usr/bin/env", "DBUS_SYSTEM_BUS_ADDRESS=" + Address(), "/bin/sh", "-c",
         std::string("exec pkcheck --action-id ") + c.action + " --process $$"},
        folder_ / "pkcheck.log");
    EXPECT_EQ(check.Wait(), c.status) << c.action << ": " << TextOf(folder_ / "pkcheck.log");
  }
}

// The call waits for a decision that takes its time, as one with a person at the prompt does: a
// rule that answers after a second still leads to a set.
TEST_F(PolkitRuleTest, ALateDecisionStillLeadsToASet) {
  std::ofstream(folder_ / "slow.rules")
      << "polkit.addRule(function(action, subject) {\n"
         "  if (action.id == \"org.freedesktop.timedate1.set-time\") {\n"
         "    polkit.spawn([\"/bin/sleep\", \"1\"]);\n"
         "    return polkit.Result.YES;\n"
         "  }\n"
         "});\n";
  UseOurPolkitRule(/*member=*/false, folder_ / "slow.rules");
  StartBus("inactive", true, /*offerPolkit=*/true);
  const Start start = StartProgram(/*maySetClock=*/false, kUser);
  EXPECT_EQ(start.lines, kSetLines);
  EXPECT_EQ(start.standardError, "");
  EXPECT_GE(start.seconds, 1.0);
  EXPECT_EQ(TimedatedSets().size(), 1u);
}

// A person who types the administrator's password at polkit's prompt after 26 s, longer than
// sd-bus's own limit of 25 s for a call: the call waits for them, and the clock is set. (The time
// service itself ends when it has been idle for 30 s, however long polkit still asks: a longer
// prompt is beyond any client.)
TEST_F(PolkitRuleTest, APasswordTypedAfterTheBussCallLimitStillSetsTheClock) {
  UseOurPolkitRule(/*member=*/false);
  StartBus("inactive", true, /*offerPolkit=*/true);
  const fs::path said = folder_ / "agent.log";
  std::unique_ptr<ChildProcess> agent;
  const Start start = StartProgram(/*maySetClock=*/false, kUser, [&](pid_t pid) {
    agent = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/env", "DBUS_SYSTEM_BUS_ADDRESS=" + Address(),
                                 CHRONAVO_POLKIT_AGENT, std::to_string(pid), "26"},
        said.string());
    for (int i = 0; i < 1500 && TextOf(said).find("registered") == std::string::npos; ++i) {
      usleep(20000);
    }
    ASSERT_NE(TextOf(said).find("registered"), std::string::npos) << TextOf(said);
  });
  EXPECT_EQ(start.lines, kSetLines) << TextOf(said);
  EXPECT_EQ(start.standardError, "");
  EXPECT_GE(start.seconds, 26.0);
  EXPECT_EQ(TimedatedSets().size(), 1u);
}

TEST_F(PolkitRuleTest, AsksEveryoneElseForAPassword) {
  UseOurPolkitRule(/*member=*/false);
  StartBus("inactive", true, /*offerPolkit=*/true);
  const Start start = StartProgram(/*maySetClock=*/false, kUser);
  EXPECT_EQ(start.lines, kRefusedLines);
  EXPECT_EQ(start.standardError,
            "chronavo: the clock was not set: setting the time needs a password, and no password "
            "prompt (polkit agent) is running\n");
  EXPECT_TRUE(TimedatedSets().empty());
}

}  // namespace
