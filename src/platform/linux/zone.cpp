#include <time.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/system_message.h"
#include "platform/linux/clock.h"

namespace {

class PosixZone final : public ZoneInformation {
 public:
  PosixZone() { tzset(); }

  std::optional<std::int32_t> OffsetAt(UnixSeconds moment) override {
    const auto at = static_cast<time_t>(moment);
    std::tm local{};
    if (at != moment || localtime_r(&at, &local) == nullptr) {
      lastError_ = at != moment ? EOVERFLOW : errno;
      return std::nullopt;
    }
    // The C library keeps the offset in seconds east of UTC, as zones with seconds need it.
    return static_cast<std::int32_t>(local.tm_gmtoff);
  }

  std::string LastErrorMessage() override { return TrimSystemMessage(std::strerror(lastError_)); }

 private:
  int lastError_ = 0;
};

}  // namespace

ZoneInformation& PosixZoneInformation() {
  static PosixZone zone;
  return zone;
}
