#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <string_view>

// Asks systemd's time service (org.freedesktop.timedate1 on the system bus) to set the wall clock
// to target (UTC). The request is a correction relative to the clock as read just before it, so
// that the time a person takes at polkit's password prompt does not put the clock behind: the
// service adds the correction to the clock as it finds it, and counts the wait at the prompt in.
// Returns nothing when the clock was set, otherwise why not, as one line for the user.
std::optional<std::string> SetTimeThroughTimedated(const timespec& target);

// Why the clock was not set, as one line for the user: from the D-Bus error of the call (its name
// and message, and the errno value it stands for), or, with an empty name, from the errno value of
// a system bus that could not be reached.
std::string TimedatedRefusalText(std::string_view errorName, std::string_view message, int error);
