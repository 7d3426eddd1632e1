#include "platform/posix/timedated.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/posix/english_error.h"

namespace {

constexpr const char* kService = "org.freedesktop.timedate1";
constexpr const char* kObject = "/org/freedesktop/timedate1";
// timedated's own refusal while an NTP service keeps the clock.
constexpr std::string_view kAutomaticSyncError =
    "org.freedesktop.timedate1.AutomaticTimeSyncEnabled";
// polkit's answer when the check was cancelled, as when its password prompt is closed.
constexpr std::string_view kPolkitCancelled = "org.freedesktop.PolicyKit1.Error.Cancelled";

// A person may be typing a password at polkit's prompt while the call waits; the bus's own limit
// of 25 s is too short for that.
constexpr std::uint64_t kCallLimitUs = 120'000'000;

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

// An error that is always freed, with a name and message that are never null once set.
struct CallError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~CallError() { sd_bus_error_free(&error); }
  std::string Text(int result) {
    // A failure of the call itself, without an answer, is named after its errno value.
    if (!sd_bus_error_is_set(&error)) sd_bus_error_set_errno(&error, result);
    return TimedatedRefusalText(error.name, error.message != nullptr ? error.message : "",
                                sd_bus_error_get_errno(&error));
  }
};

}  // namespace

std::string TimedatedRefusalText(std::string_view errorName, std::string_view message, int error) {
  if (errorName.empty()) return "no system bus: " + EnglishErrorText(error);
  if (errorName == kAutomaticSyncError) {
    return "automatic time synchronisation is on; turn it off with \"timedatectl set-ntp false\" "
           "to set the clock by hand";
  }
  if (errorName == SD_BUS_ERROR_ACCESS_DENIED) {
    return "not authorised to set the time, or the password prompt was dismissed";
  }
  if (errorName == SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED) {
    return "setting the time needs a password, and no password prompt (polkit agent) is running";
  }
  if (errorName == kPolkitCancelled) return "the password prompt was dismissed";
  if (errorName == SD_BUS_ERROR_SERVICE_UNKNOWN || errorName == SD_BUS_ERROR_NAME_HAS_NO_OWNER ||
      errorName.starts_with("org.freedesktop.DBus.Error.Spawn.")) {
    return "no time service (org.freedesktop.timedate1) on the system bus";
  }
  if (errorName == SD_BUS_ERROR_NO_REPLY || errorName == SD_BUS_ERROR_TIMEOUT ||
      error == ETIMEDOUT) {
    return "the time service did not answer in time";
  }
  return "the time service refused: " + std::string(message.empty() ? errorName : message);
}

std::optional<std::string> SetTimeThroughTimedated(std::chrono::microseconds correction) {
  sd_bus* opened = nullptr;
  if (const int r = sd_bus_open_system(&opened); r < 0) return TimedatedRefusalText({}, {}, -r);
  const std::unique_ptr<sd_bus, BusCloser> bus(opened);
  sd_bus_set_method_call_timeout(bus.get(), kCallLimitUs);
  // polkit may ask the user; both the message flag and the method's argument say so.
  sd_bus_set_allow_interactive_authorization(bus.get(), 1);

  CallError error;
  const std::int64_t correctionUs = correction.count();
  if (const int r = sd_bus_call_method(bus.get(), kService, kObject, kService, "SetTime",
                                       &error.error, nullptr, "xbb", correctionUs,
                                       /*relative=*/1, /*interactive=*/1);
      r < 0) {
    return error.Text(r);
  }
  return std::nullopt;
}
