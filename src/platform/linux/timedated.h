#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Asks systemd's time service (org.freedesktop.timedate1 on the system bus) to move the wall clock
// by correction (positive: forward). The service adds it to the clock as it finds it when it
// sets, so everything before that moment counts in: connecting to the bus, the service's start on
// demand, a person at polkit's password prompt. The caller forms the correction from its own
// reading of the clock, taken when it knew the right time.
// The bus must connect and authenticate within a few seconds; the call then waits as long as the
// service takes, a person at polkit's prompt included, while the connection lives.
// Returns nothing when the clock was set, otherwise why not, as one line for the user.
std::optional<std::string> SetTimeThroughTimedated(std::chrono::microseconds correction);

// Why the clock was not set, as one line for the user: from the D-Bus error of the call (its name
// and message, and the errno value it stands for), or, with an empty name, from the errno value of
// a system bus that could not be reached.
std::string TimedatedRefusalText(std::string_view errorName, std::string_view message, int error);
// Why the clock was not set when the system bus failed after it was reached: it did not answer
// within its limit (ETIMEDOUT), or the connection failed or was lost.
std::string SystemBusFailureText(int error);
