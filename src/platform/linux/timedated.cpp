#include "platform/linux/timedated.h"

#include <systemd/sd-bus.h>

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "base/printable_text.h"
#include "platform/linux/english_error.h"

namespace {

constexpr const char* kService = "org.freedesktop.timedate1";
constexpr const char* kObject = "/org/freedesktop/timedate1";
// timedated's own refusal while an NTP service keeps the clock.
constexpr std::string_view kAutomaticSyncError =
    "org.freedesktop.timedate1.AutomaticTimeSyncEnabled";
// polkit's answer when the check was cancelled, as when its password prompt is closed.
constexpr std::string_view kPolkitCancelled = "org.freedesktop.PolicyKit1.Error.Cancelled";

// A local bus connects and authenticates in milliseconds; this leaves a busy machine its time.
constexpr std::uint64_t kBusLimitUs = 5'000'000;
// No limit on the call: while polkit asks the user, timedated answers only once they have, and
// sets the clock then. The call ends when the service answers or the connection is lost.
constexpr std::uint64_t kNoLimit = UINT64_MAX;

std::uint64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1'000;
}

// Drives the connection until it is authenticated and the bus has welcomed it, for at most
// limitUs: 0, or the error; ETIMEDOUT when the bus did not answer in time.
int WaitUntilReady(sd_bus* bus, std::uint64_t limitUs) {
  const std::uint64_t deadline = MonotonicUs() + limitUs;
  for (;;) {
    if (sd_bus_is_ready(bus) > 0) return 0;
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return -r;
    if (r > 0) continue;
    const std::uint64_t now = MonotonicUs();
    if (now >= deadline) return ETIMEDOUT;
    r = sd_bus_wait(bus, deadline - now);
    if (r < 0 && r != -EINTR) return -r;
  }
}

// Without flushing: a sync call leaves nothing to send, and a flush would wait out the
// authentication of a bus that never answered.
struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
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
  return "the time service refused: " + PrintableText(message.empty() ? errorName : message);
}

std::string SystemBusFailureText(int error) {
  if (error == ETIMEDOUT) return "the system bus did not answer";
  return "the system bus failed: " + EnglishErrorText(error);
}

std::optional<std::string> SetTimeThroughTimedated(std::chrono::microseconds correction) {
  sd_bus* opened = nullptr;
  if (const int r = sd_bus_open_system(&opened); r < 0) return TimedatedRefusalText({}, {}, -r);
  const std::unique_ptr<sd_bus, BusCloser> bus(opened);
  if (const int error = WaitUntilReady(bus.get(), kBusLimitUs)) {
    return SystemBusFailureText(error);
  }
  sd_bus_set_method_call_timeout(bus.get(), kNoLimit);
  // polkit may ask the user; both the message flag and the method's argument say so.
  sd_bus_set_allow_interactive_authorization(bus.get(), 1);

  CallError error;
  const std::int64_t correctionUs = correction.count();
  if (const int r = sd_bus_call_method(bus.get(), kService, kObject, kService, "SetTime",
                                       &error.error, nullptr, "xbb", correctionUs,
                                       /*relative=*/1, /*interactive=*/1);
      r < 0) {
    // Without a connection there was no answer: the bus's failure, not the service's refusal.
    if (sd_bus_is_ready(bus.get()) <= 0) return SystemBusFailureText(-r);
    return error.Text(r);
  }
  return std::nullopt;
}
