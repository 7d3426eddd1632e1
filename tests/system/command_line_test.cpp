// The Linux program from its command line, as a script or a monitoring job starts it: the query
// mode, the options, a start without a display. In the sandbox, against the scripted server on
// port 37 and Debian's inetd; with the clock shim preloaded, which records every set.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/version.h"
#include "child_process.h"
#include "copy_into.h"
#include "ntp_server.h"
#include "sandbox_check.h"
#include "test_names.h"
#include "time_server.h"

namespace {

namespace fs = std::filesystem;
using Server = LoopbackTimeServer;

// 2024-03-15 12:00:05 UTC, and the clock 2.6 s behind it.
const std::vector<unsigned char> kMarch15 = {0xE9, 0x9E, 0xB6, 0xC5};
constexpr const char* kClockBefore = "1710504002.4";

std::string TextOf(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
  int exitCode;
  std::string output;
  std::string errors;
};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InSandbox()) GTEST_SKIP() << "starts the program, which may set the clock: tests/sandbox";
    char folder[] = "/tmp/chronavo-command-line.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    shim_ = CopyInto(CHRONAVO_CLOCK_SHIM, folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // The program with these arguments, without a display, in German and in Berlin's zone, on the
  // shim's virtual clock. Its standard output goes to output, a file of the test's unless given.
  Outcome Start(const std::vector<std::string>& arguments, const std::string& output = {},
                const std::string& zone = "Europe/Berlin", const std::string& clock = kClockBefore,
                const std::vector<std::string>& environment = {}) {
    ChildProcess program(Command(arguments, zone, clock, environment),
                         output.empty() ? (folder_ / "out").string() : output, folder_ / "err");
    return Ended(program);
  }
  // The same with the test's descriptor output as its standard output (or it closed), which the
  // test closes on its side once the program has it.
  Outcome StartWithOutput(const std::vector<std::string>& arguments, int output) {
    ChildProcess program(Command(arguments, "Europe/Berlin", kClockBefore, {}), output,
                         folder_ / "err");
    if (output != ChildProcess::kClosedOutput) close(output);
    return Ended(program);
  }
  bool ClockWasSet() const { return fs::exists(folder_ / "sets"); }
  // What the clock was set to, one line per set; the record starts afresh.
  std::string Sets() const {
    const std::string sets = TextOf(folder_ / "sets");
    fs::remove(folder_ / "sets");
    return sets;
  }

  fs::path folder_;
  std::string shim_;  // a copy in folder_

 private:
  std::vector<std::string> Command(const std::vector<std::string>& arguments,
                                   const std::string& zone, const std::string& clock,
                                   const std::vector<std::string>& environment) const {
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "-u",
                                     "DISPLAY",
                                     "LC_ALL=de_DE.UTF-8",
                                     "TZ=" + zone,
                                     "LD_PRELOAD=" + shim_,
                                     "CHRONAVO_SHIM_NOW=" + clock,
                                     "CHRONAVO_SHIM_LOG=" + (folder_ / "sets").string()};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(CHRONAVO_PROGRAM);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }
  Outcome Ended(ChildProcess& program) const {
    const int code = program.Wait();
    const Outcome outcome{code, TextOf(folder_ / "out"), TextOf(folder_ / "err")};
    fs::remove(folder_ / "out");
    fs::remove(folder_ / "err");
    return outcome;
  }
};

// Descriptors that take no output, as a standard output may be: a pipe whose reader is gone, a
// full device, a terminal whose other end was closed. Each is the test's, for one program.
int BrokenPipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  close(ends[0]);
  return ends[1];
}
int FullDevice() {
  return open("/dev/full", O_WRONLY | O_CLOEXEC);
}
int HungUpTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const int terminal = open(ptsname(master), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  close(master);
  return terminal;
}
int ClosedOutput() {
  return ChildProcess::kClosedOutput;
}

// A query prints the three lines and sets nothing; a run without a window, as cron, a service or
// ssh start it, is the window's run: it sets the clock and prints the same lines.
TEST_F(CommandLine, WithoutAWindowTheThreeLinesArePrinted) {
  Server server({Server::Send(kMarch15), Server::Close()}, 37);
  for (const auto& [mode, sets] :
       {std::pair{"--query", ""}, std::pair{"--no-window", "1710504005.000000000\n"}}) {
    const Outcome run = Start({mode, "127.0.0.1"});
    EXPECT_EQ(run.exitCode, 0) << mode;
    EXPECT_EQ(run.output, "old: 15.03.2024 13:00:02\nslow: 02sec \nnew: 15.03.2024 13:00:05\n")
        << mode;
    EXPECT_EQ(run.errors, "") << mode;
    EXPECT_EQ(Sets(), sets) << mode;
  }
}

// The new line in the offset in force at the server's time, not at the clock's: a clock stopped
// in one season and asked in the other (Berlin, 2026: summer time from 29 March 01:00 UTC to
// 25 October 01:00 UTC), and a zone whose offset has seconds. A query shows it; a run without a
// window shows it and sets the clock to the server's time exactly. The offset line between them
// is the time that passed from the clock's reading to the server's time.
TEST_F(CommandLine, TheNewTimeIsInTheOffsetOfItsOwnMoment) {
  struct {
    const char* name;
    const char* zone;
    const char* clock;  // UTC seconds since 1970; .4 or .5 past a second, so that the lines do
                        // not depend on how long the program takes to read the clock
    std::vector<unsigned char> count;
    const char* lines;
    const char* set;
  } const cases[] = {
      {"from January to July",
       "Europe/Berlin",
       "1768032000.4",
       {0xED, 0xEF, 0x7F, 0xC0},
       "old: 10.01.2026 09:00:00\nslow: 172 d 03h 59min 59sec \nnew: 01.07.2026 14:00:00\n",
       "1782907200.000000000\n"},
      {"from July to December",
       "Europe/Berlin",
       "1782907200.4",
       {0xEE, 0xCF, 0x9E, 0xC0},
       "old: 01.07.2026 14:00:00\nslow: 169 d 23h 59min 59sec \nnew: 18.12.2026 13:00:00\n",
       "1797595200.000000000\n"},
      {"into summer time's first hour",
       "Europe/Berlin",
       "1774745940.4",
       {0xED, 0x72, 0xFF, 0x18},
       "old: 29.03.2026 01:59:00\nslow: 30min 59sec \nnew: 29.03.2026 03:30:00\n",
       "1774747800.000000000\n"},
      {"2.5 s slow across the end of summer time",
       "Europe/Berlin",
       "1792889998.5",
       {0xEE, 0x87, 0xD3, 0x11},
       "old: 25.10.2026 02:59:58\nslow: 02sec \nnew: 25.10.2026 02:00:01\n",
       "1792890001.000000000\n"},
      {"an offset of +1:00:30",
       "XXX-1:00:30",
       "1710504002.4",
       {0xE9, 0x9E, 0xB6, 0xC5},
       "old: 15.03.2024 13:00:32\nslow: 02sec \nnew: 15.03.2024 13:00:35\n",
       "1710504005.000000000\n"},
  };
  for (const auto& c : cases) {
    Server server({Server::Send(c.count), Server::Close()}, 37);
    for (const char* mode : {"--query", "--no-window"}) {
      const Outcome run = Start({mode, "127.0.0.1"}, {}, c.zone, c.clock);
      EXPECT_EQ(run.exitCode, 0) << c.name << ", " << mode << ": " << run.errors;
      EXPECT_EQ(run.output, c.lines) << c.name << ", " << mode;
      EXPECT_EQ(Sets(), std::string(mode) == "--query" ? "" : c.set) << c.name << ", " << mode;
    }
  }
}

// The server on IPv6 only: given as it stands, in brackets, or by a name whose one address it is.
// Where no address of a name took the connection, standard error says which were tried, one
// address or more; brackets hold an IPv6 address and nothing else; a name in another script is
// looked up by its ASCII form, whatever the user's character set.
TEST_F(CommandLine, EveryAddressOfTheServer) {
  ASSERT_TRUE(AddTestNames(CHRONAVO_TEST_HOSTS));
  {
    Server server({Server::Send(kMarch15), Server::Close()}, 37, "::1");
    for (const char* host : {"::1", "[::1]", "v6-only.chronavo.test", "v4-then-v6.chronavo.test"}) {
      const Outcome run = Start({"--query", host});
      EXPECT_EQ(run.exitCode, 0) << host << ": " << run.errors;
      EXPECT_EQ(run.output, "old: 15.03.2024 13:00:02\nslow: 02sec \nnew: 15.03.2024 13:00:05\n")
          << host;
    }
  }
  struct {
    const char* host;
    const char* errors;
  } const refused[] = {
      {"v6-then-v4.chronavo.test",
       "Socket-Fehler # 10061\nVerbindung abgelehnt.\nchronavo: none of v6-then-v4.chronavo.test's "
       "addresses took the connection (::1: refused; 127.0.0.1: refused)\n"
       "chronavo: ntp://v6-then-v4.chronavo.test asks the same host over NTP (UDP port 123)\n"},
      {"v6-only.chronavo.test",
       "Socket-Fehler # 10061\nVerbindung abgelehnt.\nchronavo: none of v6-only.chronavo.test's "
       "addresses took the connection (::1: refused)\n"
       "chronavo: ntp://v6-only.chronavo.test asks the same host over NTP (UDP port 123)\n"},
      {"[localhost]",
       "Socket-Fehler # 11001\nHost nicht gefunden.\n"
       "chronavo: [localhost] holds no IPv6 address, the only thing brackets hold\n"},
      {"[127.0.0.1]",
       "Socket-Fehler # 11001\nHost nicht gefunden.\n"
       "chronavo: [127.0.0.1] holds no IPv6 address, the only thing brackets hold\n"},
  };
  for (const auto& c : refused) {
    const Outcome run = Start({"--query", c.host});
    EXPECT_EQ(run.exitCode, 1) << c.host;
    EXPECT_EQ(run.errors, c.errors) << c.host;
  }

  Server server({Server::Send(kMarch15), Server::Close()}, 37);
  for (const char* locale : {"LC_ALL=de_DE.UTF-8", "LC_ALL=C"}) {
    const Outcome run =
        Start({"--query", "zeitmüller.test"}, {}, "Europe/Berlin", kClockBefore, {locale});
    EXPECT_EQ(run.exitCode, 0) << locale << ": " << run.errors;
    EXPECT_NE(run.output.find("\nslow: 02sec \n"), std::string::npos)
        << locale << ": " << run.output;
  }
}

// A set the system refuses, without a window: the window's text where the lines would be, the
// reason beside it.
TEST_F(CommandLine, ARefusedSetWithoutAWindowSaysWhy) {
  Server server({Server::Send(kMarch15), Server::Close()}, 37);
  const Outcome refused = Start({"--no-window", "127.0.0.1"}, {}, "Europe/Berlin", kClockBefore,
                                {"CHRONAVO_SHIM_DENY=1"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output, "Error while setting time!\n");
  EXPECT_EQ(refused.errors,
            "chronavo: the clock was not set: no system bus: No such file or directory\n");
  EXPECT_EQ(Sets(), "denied\n");
}

TEST_F(CommandLine, WithoutAnAnswerItSaysWhyAndEndsWithOne) {
  struct {
    const char* name;
    std::vector<Server::Step> script;  // empty: nothing listens on port 37
    const char* errors;
  } const cases[] = {
      {"refused",
       {},
       "Socket-Fehler # 10061\nVerbindung abgelehnt.\n"
       "chronavo: ntp://127.0.0.1 asks the same host over NTP (UDP port 123)\n"},
      {"silent", {Server::Silence()}, "Zeitüberschreitung beim Lesen.\n"},
      {"short answer", {Server::Send({0xE9, 0x9E}), Server::Close()}, "Connection Error!\n"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Server> server;
    if (!c.script.empty()) server = std::make_unique<Server>(c.script, 37);
    for (const char* mode : {"-q", "--no-window"}) {
      const Outcome run = Start({mode, "127.0.0.1"});
      EXPECT_EQ(run.exitCode, 1) << c.name << ", " << mode;
      EXPECT_EQ(run.output, "") << c.name << ", " << mode;
      EXPECT_EQ(run.errors, c.errors) << c.name << ", " << mode;
      EXPECT_FALSE(ClockWasSet()) << c.name << ", " << mode;
    }
  }
}

// An NTP server whose clock reads 2024-03-15 12:00:05 UTC about now, and so 2.6 s and the
// program's start ahead of the shim's clock.
LoopbackNtpServer::Reply March15OverNtp() {
  using namespace std::chrono;
  const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  return LoopbackNtpServer::Answer(milliseconds(1710504005000) - now);
}

// The same run over NTP: the same lines, the clock set to its reading plus the server's offset;
// with -v, who answered and how.
TEST_F(CommandLine, OverNtpTheSameLinesAndTheSet) {
  // The server's clock runs from its start, the shim's from the program's: the program's start
  // (slow on a busy machine) adds to the offset, so the lines are matched by their shape.
  const std::regex lines(
      "old: 15\\.03\\.2024 13:00:0[2-4]\n"
      "slow: 0[2-4]sec \n"
      "new: 15\\.03\\.2024 13:00:0[5-7]\n");
  const std::regex said(
      "chronavo: NTP's answer came from 127\\.0\\.0\\.1: stratum 2, offset \\+[2-4]\\.\\d{3} s, "
      "delay \\d+\\.\\d{3} s\n");
  for (const std::uint16_t port : {123, 12300}) {
    LoopbackNtpServer server({March15OverNtp()}, port);
    const std::string host = "ntp://127.0.0.1" + (port == 123 ? "" : ":" + std::to_string(port));
    for (const char* mode : {"--query", "--no-window"}) {
      const Outcome run = Start({mode, "-v", host});
      EXPECT_EQ(run.exitCode, 0) << host << ", " << mode << ": " << run.errors;
      EXPECT_TRUE(std::regex_match(run.output, lines))
          << host << ", " << mode << ": " << run.output;
      EXPECT_TRUE(std::regex_match(run.errors, said)) << host << ", " << mode << ": " << run.errors;
      const std::string sets = Sets();
      if (std::string(mode) == "--query") {
        EXPECT_EQ(sets, "") << host;
      } else {
        EXPECT_TRUE(std::regex_match(sets, std::regex("171050400[5-7]\\.\\d{9}\n")))
            << host << ": " << sets;
      }
    }
  }
}

// A pool member's kiss-o'-death is that member's: the next address is asked, and its time set,
// the scheme in any case and a pasted URL's '/' alike. Where every member refuses, each says so.
TEST_F(CommandLine, OverNtpAKissOfDeathIsOneServersRefusal) {
  ASSERT_TRUE(AddTestNames(CHRONAVO_TEST_HOSTS));
  const std::regex lines(
      "old: 15\\.03\\.2024 13:00:0[2-4]\n"
      "slow: 0[2-4]sec \n"
      "new: 15\\.03\\.2024 13:00:0[5-7]\n");
  {
    LoopbackNtpServer refusing({LoopbackNtpServer::Kiss("RATE")}, 123, "127.0.0.1");
    LoopbackNtpServer answering({March15OverNtp()}, 123, "127.0.0.2");
    for (const char* server : {"ntp://two-v4.chronavo.test", "NTP://two-v4.chronavo.test/"}) {
      const Outcome run = Start({"--no-window", "-v", server});
      EXPECT_EQ(run.exitCode, 0) << server << ": " << run.errors;
      EXPECT_TRUE(std::regex_match(run.output, lines)) << server << ": " << run.output;
      EXPECT_TRUE(run.errors.starts_with("chronavo: NTP's answer came from 127.0.0.2: "))
          << server << ": " << run.errors;
    }
    EXPECT_EQ(refusing.Requests(), 2);
    EXPECT_TRUE(ClockWasSet());
  }
  LoopbackNtpServer first({LoopbackNtpServer::Kiss("RATE")}, 123, "127.0.0.1");
  LoopbackNtpServer second({LoopbackNtpServer::Kiss(std::string(4, '\0'))}, 123, "127.0.0.2");
  const Outcome run = Start({"-q", "ntp://two-v4.chronavo.test"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors,
            "Connection Error!\nchronavo: 127.0.0.1 refused the query (kiss code RATE); 127.0.0.2 "
            "refused the query (a kiss code of four zero bytes)\n");
}

// Over NTP, no usable time says why and ends with 1, the clock left alone; an argument that names
// no server is a usage error, and no server is asked.
TEST_F(CommandLine, OverNtpWhatEndsWithoutATime) {
  LoopbackNtpServer::Reply unsynchronised = LoopbackNtpServer::Answer(), stray = unsynchronised,
                           version5 = unsynchronised;
  unsynchronised.leap = 3;
  stray.echoNonce = false;
  version5.version = 5;
  struct {
    const char* name;
    std::vector<LoopbackNtpServer::Reply> script;
    bool serving;
    const char* errors;
  } const cases[] = {
      {"a kiss-o'-death",
       {LoopbackNtpServer::Kiss("DENY")},
       true,
       "Connection Error!\nchronavo: 127.0.0.1 refused the query (kiss code DENY)\n"},
      {"a clock not synchronised",
       {unsynchronised},
       true,
       "Connection Error!\nchronavo: 127.0.0.1 says its clock is not synchronised (leap "
       "indicator 3)\n"},
      {"silence", {}, true, "Zeitüberschreitung beim Lesen.\nchronavo: 127.0.0.1: no reply\n"},
      // One to each of the three requests, the last reply of the script repeated.
      {"stray replies",
       {stray},
       true,
       "Zeitüberschreitung beim Lesen.\nchronavo: 127.0.0.1: 3 replies ignored: it did not echo "
       "this request\n"},
      {"a later version's reply",
       {version5},
       true,
       "Connection Error!\nchronavo: 127.0.0.1 sent a version 5 reply\n"},
      {"refused", {}, false, "Socket-Fehler # 10061\nVerbindung abgelehnt.\n"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<LoopbackNtpServer> server;
    if (c.serving) server = std::make_unique<LoopbackNtpServer>(c.script, 123);
    for (const char* mode : {"-q", "--no-window"}) {
      const Outcome run = Start({mode, "ntp://127.0.0.1"});
      EXPECT_EQ(run.exitCode, 1) << c.name << ", " << mode;
      EXPECT_EQ(run.output, "") << c.name << ", " << mode;
      EXPECT_EQ(run.errors, c.errors) << c.name << ", " << mode;
      EXPECT_FALSE(ClockWasSet()) << c.name << ", " << mode;
    }
  }

  LoopbackNtpServer asked({March15OverNtp()}, 123);
  for (const char* argument : {"ntp://127.0.0.1:0", "ntp://127.0.0.1:123456", "sntp://127.0.0.1",
                               "ntp://127.0.0.1/path", "ntp://user@127.0.0.1"}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-q", argument}, {"--no-window", argument}, {argument}}) {
      const Outcome run = Start(arguments);
      EXPECT_EQ(run.exitCode, 2) << argument;
      EXPECT_EQ(run.output, "") << argument;
      EXPECT_TRUE(run.errors.starts_with(std::string("chronavo: '") + argument +
                                         "' names no time server ("))
          << run.errors;
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
  }
  EXPECT_EQ(asked.Requests(), 0);
  EXPECT_FALSE(ClockWasSet());
}

// A server nobody here wrote: the clock and the server agree, on the machine's real time.
TEST_F(CommandLine, AQueryAgainstInetdsTimeService) {
  constexpr const char* kInetd = "/usr/sbin/inetd";
  if (access(kInetd, X_OK) != 0) GTEST_SKIP() << kInetd << " is not installed";
  std::ofstream(folder_ / "inetd.conf") << "time stream tcp nowait root internal\n";
  const ChildProcess inetd({kInetd, "-d", (folder_ / "inetd.conf").string()},
                           (folder_ / "inetd.log").string());
  Outcome run{};
  for (int attempt = 0; attempt < 100; ++attempt) {  // inetd needs a moment to listen
    ChildProcess program(
        {"/usr/bin/env", "-u", "DISPLAY", CHRONAVO_PROGRAM, "--query", "127.0.0.1"},
        folder_ / "out", folder_ / "err");
    run = {program.Wait(), TextOf(folder_ / "out"), TextOf(folder_ / "err")};
    if (run.exitCode == 0) break;
    fs::remove(folder_ / "out");
    fs::remove(folder_ / "err");
    usleep(50000);
  }
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::regex lines(
      "old: \\S+ \\d\\d?:\\d\\d:\\d\\d\n(\\+/- 0 sec|(slow|fast): \\d\\dsec )\n"
      "new: \\S+ \\d\\d?:\\d\\d:\\d\\d\n");
  EXPECT_TRUE(std::regex_match(run.output, lines)) << run.output;
}

TEST_F(CommandLine, Options) {
  struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* outputStart;
    const char* errors;
  } const cases[] = {
      {{"-h"}, 0, "Usage: chronavo [OPTION]... [--] [TIMESERVER]\n", ""},
      {{"--help"}, 0, "Usage: chronavo", ""},
      {{"-V"}, 0, "chronavo " CHRONAVO_VERSION "\n", ""},
      {{"--set-the-clock"},
       2,
       "",
       "chronavo: unknown option '--set-the-clock'\nTry 'chronavo --help' for more information.\n"},
      {{"-q-"},
       2,
       "",
       "chronavo: unknown option '-'\nTry 'chronavo --help' for more information.\n"},
      {{"-q\xC3\xBC"},
       2,
       "",
       "chronavo: unknown option '-\xC3\xBC'\nTry 'chronavo --help' for more information.\n"},
      // Without a host the default one is asked; the sandbox resolves no public name.
      {{"--query"}, 1, "", "Socket-Fehler # 11001\nHost nicht gefunden.\n"},
      // After "--" a host may begin with "-": it is looked up, not taken as an option.
      {{"--query", "--", "-weird.example"}, 1, "", "Socket-Fehler # 11001\nHost nicht gefunden.\n"},
  };
  for (const auto& c : cases) {
    const std::string given = ::testing::PrintToString(c.arguments);
    const Outcome run = Start(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << given;
    EXPECT_EQ(run.output.rfind(c.outputStart, 0), 0u) << given << ": " << run.output;
    EXPECT_EQ(run.errors, c.errors) << given;
  }
  EXPECT_FALSE(ClockWasSet());
}

// Output that cannot be written is a failure, said on standard error with its reason, as GNU
// programs say it: whatever standard output is, closed at the start too, and however it is
// buffered (a terminal's is by lines).
TEST_F(CommandLine, AnAnswerThatCouldNotBeWrittenIsAFailure) {
  Server server({Server::Send(kMarch15), Server::Close()}, 37);
  const struct {
    const char* name;
    int (*output)();
    const char* reason;
  } outputs[] = {
      {"closed", &ClosedOutput, "Bad file descriptor"},
      {"a pipe nobody reads", &BrokenPipe, "Broken pipe"},
      {"a full device", &FullDevice, "No space left on device"},
      {"a terminal hung up", &HungUpTerminal, "Input/output error"},
  };
  for (const auto& output : outputs) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--query", "127.0.0.1"},
          {"--no-window", "127.0.0.1"},
          {"-h"},
          {"-V"}}) {
      const std::string given = ::testing::PrintToString(arguments) + " into " + output.name;
      const int into = output.output();
      ASSERT_TRUE(into >= 0 || output.output == &ClosedOutput) << given;
      const Outcome run = StartWithOutput(arguments, into);
      EXPECT_EQ(run.exitCode, 1) << given;
      EXPECT_EQ(run.errors, std::string("chronavo: write error: ") + output.reason + "\n") << given;
    }
  }
}

// A standard output closed at start is an error only where there is something to write: a refused
// query says its refusal, and nothing of a write error.
TEST_F(CommandLine, WithOutputClosedARefusedQuerySaysItsRefusalAlone) {
  const Outcome run = StartWithOutput({"--query", "127.0.0.1"}, ChildProcess::kClosedOutput);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors,
            "Socket-Fehler # 10061\nVerbindung abgelehnt.\n"
            "chronavo: ntp://127.0.0.1 asks the same host over NTP (UDP port 123)\n");
}

// Asking only and setting without a window contradict each other: said in one line, status 2,
// and the server is not asked.
TEST_F(CommandLine, QueryAndNoWindowTogetherAreAUsageError) {
  Server server({Server::Send(kMarch15), Server::Close()}, 37);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--query", "--no-window", "127.0.0.1"},
        {"--no-window", "127.0.0.1", "-q"}}) {
    const std::string given = ::testing::PrintToString(arguments);
    const Outcome run = Start(arguments);
    EXPECT_EQ(run.exitCode, 2) << given;
    EXPECT_EQ(run.output, "") << given;
    EXPECT_EQ(run.errors, "chronavo: --query and --no-window cannot be used together\n") << given;
  }
  EXPECT_EQ(server.Accepted(), 0);
  EXPECT_FALSE(ClockWasSet());
}

// Offline, the name cannot be looked up for now: the German text gives only the number, so a
// line in English says why. The sandbox's name service asks a name server on loopback, where
// none listens.
TEST_F(CommandLine, AFailedLookupSaysWhyInEnglish) {
  std::ofstream(folder_ / "nsswitch.conf") << "hosts: files dns\n";
  std::ofstream(folder_ / "resolv.conf") << "nameserver 127.0.0.1\n";
  for (const char* file : {"nsswitch.conf", "resolv.conf"}) {
    ASSERT_EQ(mount((folder_ / file).c_str(), (fs::path("/etc") / file).c_str(), nullptr, MS_BIND,
                    nullptr),
              0)
        << file;
  }
  const Outcome run = Start({"--query", "time.example"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors,
            "Socket-Fehler # 11002\n"
            "chronavo: the time server's name could not be looked up (temporary failure in name "
            "resolution; is the network up?)\n");
}

// Without a display that can be opened, whatever the reason, one line names what was tried,
// status 1, before any server is asked; Qt never aborts. A window system that does not start is
// said to have not started, after what Qt said of it.
TEST_F(CommandLine, WithoutADisplayItSaysSoAndAsksNoServer) {
  Server server({Server::Send(kMarch15), Server::Close()}, 37);
  constexpr const char* kNoDisplay = "chronavo: no display to show the window on (";
  constexpr const char* kNotStarted = "chronavo: the window system did not start (";
  const struct {
    std::vector<std::string> environment;
    const char* said;
    const char* tried;
    const char* qtSaid;  // what Qt's own lines before it hold, or nullptr for no line before
  } cases[] = {
      {{}, kNoDisplay, "DISPLAY is not set", nullptr},
      {{"DISPLAY="}, kNoDisplay, "DISPLAY is not set", nullptr},
      {{"DISPLAY=:99"}, kNoDisplay, "DISPLAY is :99, and no X server answers there", nullptr},
      // X11 named: the same probe, with its limit.
      {{"DISPLAY=:99", "QT_QPA_PLATFORM=xcb"},
       kNoDisplay,
       "DISPLAY is :99, and no X server answers there",
       nullptr},
      {{"QT_QPA_PLATFORM=bogus"},
       kNotStarted,
       "QT_QPA_PLATFORM is 'bogus'",
       "Could not find the Qt platform plugin \"bogus\""},
      {{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-99"},
       kNotStarted,
       "QT_QPA_PLATFORM is 'wayland'",
       "no Qt platform plugin could be initialized"},
      {{"QT_QPA_PLATFORM=linuxfb", "QT_QPA_FB_DISABLE_INPUT=1"},
       kNotStarted,
       "QT_QPA_PLATFORM is 'linuxfb', which gives no screen",
       "linuxfb"},
  };
  for (const auto& c : cases) {
    const Outcome run = Start({"127.0.0.1"}, {}, "Europe/Berlin", kClockBefore, c.environment);
    EXPECT_EQ(run.exitCode, 1) << c.tried;
    const std::string line =
        std::string(c.said) + c.tried + "); chronavo --no-window sets the clock without one\n";
    EXPECT_TRUE(run.errors.ends_with(line)) << c.tried << ": " << run.errors;
    const std::string before =
        run.errors.substr(0, run.errors.size() - std::min(run.errors.size(), line.size()));
    if (c.qtSaid == nullptr) {
      EXPECT_EQ(before, "") << c.tried;
    } else {
      EXPECT_NE(before.find(c.qtSaid), std::string::npos) << c.tried << ": " << run.errors;
    }
  }
  EXPECT_EQ(server.Accepted(), 0);
  EXPECT_FALSE(ClockWasSet());
}

}  // namespace
