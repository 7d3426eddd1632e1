#include "platform/linux/timedated.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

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

// sd-bus from libsystemd, opened only when the clock is set through the time service: a run that
// sets the clock itself, or only reads it, loads none of it (nor the libraries libsystemd brings).
struct SdBus {
  decltype(&sd_bus_open_system) openSystem;
  decltype(&sd_bus_is_ready) isReady;
  decltype(&sd_bus_process) process;
  decltype(&sd_bus_wait) wait;
  decltype(&sd_bus_close_unref) closeUnref;
  decltype(&sd_bus_set_method_call_timeout) setMethodCallTimeout;
  decltype(&sd_bus_set_allow_interactive_authorization) setAllowInteractiveAuthorization;
  decltype(&sd_bus_call_method) callMethod;
  decltype(&sd_bus_error_free) errorFree;
  decltype(&sd_bus_error_is_set) errorIsSet;
  decltype(&sd_bus_error_set_errno) errorSetErrno;
  decltype(&sd_bus_error_get_errno) errorGetErrno;
};

// The library's functions, once; nothing, and why, where the library or one of them is missing.
const SdBus* LoadSdBus(std::string& why) {
  static std::string failure;
  static const std::optional<SdBus> loaded = []() -> std::optional<SdBus> {
    void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      failure = dlerror();
      return std::nullopt;
    }
    SdBus bus{};
    bool found = true;
    const auto find = [&](auto& function, const char* name) {
      function =
          reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      if (function == nullptr && found) {
        failure = std::string("libsystemd.so.0 has no ") + name;
        found = false;
      }
    };
    find(bus.openSystem, "sd_bus_open_system");
    find(bus.isReady, "sd_bus_is_ready");
    find(bus.process, "sd_bus_process");
    find(bus.wait, "sd_bus_wait");
    find(bus.closeUnref, "sd_bus_close_unref");
    find(bus.setMethodCallTimeout, "sd_bus_set_method_call_timeout");
    find(bus.setAllowInteractiveAuthorization, "sd_bus_set_allow_interactive_authorization");
    find(bus.callMethod, "sd_bus_call_method");
    find(bus.errorFree, "sd_bus_error_free");
    find(bus.errorIsSet, "sd_bus_error_is_set");
    find(bus.errorSetErrno, "sd_bus_error_set_errno");
    find(bus.errorGetErrno, "sd_bus_error_get_errno");
    if (!found) return std::nullopt;
    return bus;
  }();
  why = failure;
  return loaded ? &*loaded : nullptr;
}

std::uint64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1'000;
}

// Drives the connection until it is authenticated and the bus has welcomed it, for at most
// limitUs: 0, or the error; ETIMEDOUT when the bus did not answer in time.
int WaitUntilReady(const SdBus& sd, sd_bus* bus, std::uint64_t limitUs) {
  const std::uint64_t deadline = MonotonicUs() + limitUs;
  for (;;) {
    if (sd.isReady(bus) > 0) return 0;
    int r = sd.process(bus, nullptr);
    if (r < 0) return -r;
    if (r > 0) continue;
    const std::uint64_t now = MonotonicUs();
    if (now >= deadline) return ETIMEDOUT;
    r = sd.wait(bus, deadline - now);
    if (r < 0 && r != -EINTR) return -r;
  }
}

// Without flushing: a sync call leaves nothing to send, and a flush would wait out the
// authentication of a bus that never answered.
struct BusCloser {
  const SdBus* sd;
  void operator()(sd_bus* bus) const { sd->closeUnref(bus); }
};

// An error that is always freed, with a name and message that are never null once set.
struct CallError {
  const SdBus& sd;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~CallError() { sd.errorFree(&error); }
  std::string Text(int result) {
    // A failure of the call itself, without an answer, is named after its errno value.
    if (!sd.errorIsSet(&error)) sd.errorSetErrno(&error, result);
    return TimedatedRefusalText(error.name, error.message != nullptr ? error.message : "",
                                sd.errorGetErrno(&error));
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
  std::string noLibrary;
  const SdBus* const sd = LoadSdBus(noLibrary);
  if (sd == nullptr) return "no system bus library: " + PrintableText(noLibrary);
  sd_bus* opened = nullptr;
  if (const int r = sd->openSystem(&opened); r < 0) return TimedatedRefusalText({}, {}, -r);
  const std::unique_ptr<sd_bus, BusCloser> bus(opened, BusCloser{sd});
  if (const int error = WaitUntilReady(*sd, bus.get(), kBusLimitUs)) {
    return SystemBusFailureText(error);
  }
  sd->setMethodCallTimeout(bus.get(), kNoLimit);
  // polkit may ask the user; both the message flag and the method's argument say so.
  sd->setAllowInteractiveAuthorization(bus.get(), 1);

  CallError error{*sd};
  const std::int64_t correctionUs = correction.count();
  if (const int r = sd->callMethod(bus.get(), kService, kObject, kService, "SetTime", &error.error,
                                   nullptr, "xbb", correctionUs,
                                   /*relative=*/1, /*interactive=*/1);
      r < 0) {
    // Without a connection there was no answer: the bus's failure, not the service's refusal.
    if (sd->isReady(bus.get()) <= 0) return SystemBusFailureText(-r);
    return error.Text(r);
  }
  return std::nullopt;
}
