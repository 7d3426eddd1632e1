// Why the time service did not set the clock, as one line for the user: every reason, from the
// D-Bus error's name as the service, polkit and the bus send it. No bus needed.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux/timedated.h"

namespace {

TEST(TimedatedRefusalText, NamesEveryReason) {
  constexpr const char* kNoService =
      "no time service (org.freedesktop.timedate1) on the system bus";
  constexpr const char* kLate = "the time service did not answer in time";
  struct {
    const char* name;
    const char* message;
    int error;
    const char* text;
  } const cases[] = {
      {"", "", ENOENT, "no system bus: No such file or directory"},
      {"", "", ECONNREFUSED, "no system bus: Connection refused"},
      {"org.freedesktop.timedate1.AutomaticTimeSyncEnabled",
       "Automatic time synchronization is enabled", 0,
       "automatic time synchronisation is on; turn it off with \"timedatectl set-ntp false\" to "
       "set the clock by hand"},
      {"org.freedesktop.DBus.Error.AccessDenied", "Access denied", EACCES,
       "not authorised to set the time, or the password prompt was dismissed"},
      {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
       "Interactive authentication required.", EACCES,
       "setting the time needs a password, and no password prompt (polkit agent) is running"},
      {"org.freedesktop.PolicyKit1.Error.Cancelled", "", ECANCELED,
       "the password prompt was dismissed"},
      {"org.freedesktop.DBus.Error.ServiceUnknown", "", EHOSTUNREACH, kNoService},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", "", ENXIO, kNoService},
      {"org.freedesktop.DBus.Error.Spawn.ChildExited", "", EIO, kNoService},
      {"org.freedesktop.DBus.Error.NoReply", "", ETIMEDOUT, kLate},
      {"org.freedesktop.DBus.Error.Timeout", "", ETIMEDOUT, kLate},
      {"org.example.SomethingElse", "", ETIMEDOUT, kLate},
      {"org.freedesktop.DBus.Error.InvalidArgs", "Time value overflow", EINVAL,
       "the time service refused: Time value overflow"},
      {"org.example.SomethingElse", "", EIO, "the time service refused: org.example.SomethingElse"},
      // A message from outside never reaches the terminal raw.
      {"org.example.SomethingElse", "\x1b]0;owned\x07title\nsecond line", EIO,
       "the time service refused: \\x1B]0;owned\\x07title\\nsecond line"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimedatedRefusalText(c.name, c.message, c.error), c.text) << c.name << " " << c.error;
  }
}

// The bus itself failing, once reached: named as the bus's failure, never as the service's.
TEST(SystemBusFailureText, NamesTheBus) {
  EXPECT_EQ(SystemBusFailureText(ETIMEDOUT), "the system bus did not answer");
  EXPECT_EQ(SystemBusFailureText(ECONNRESET), "the system bus failed: Connection reset by peer");
  EXPECT_EQ(SystemBusFailureText(ENOTCONN),
            "the system bus failed: Transport endpoint is not connected");
}

}  // namespace
