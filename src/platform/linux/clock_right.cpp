#include "platform/linux/clock_right.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The process's own capability sets, as the kernel's capget and capset take them (version 3: two
// words of 32 capabilities each; CAP_SYS_TIME, 25, is in the first).
struct Capabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

  bool Read() { return syscall(SYS_capget, &header, data) == 0; }
  bool Write() { return syscall(SYS_capset, &header, data) == 0; }
  static constexpr unsigned kClock = 1u << CAP_SYS_TIME;
  bool Permitted() const { return (data[0].permitted & kClock) != 0; }
  bool Effective() const { return (data[0].effective & kClock) != 0; }
  bool SetEffective(bool on) {
    data[0].effective = on ? data[0].effective | kClock : data[0].effective & ~kClock;
    return Write();
  }
};

}  // namespace

void LowerClockRight() {
  Capabilities capabilities;
  if (capabilities.Read() && capabilities.Effective()) capabilities.SetEffective(false);
}

ClockRightRaised::ClockRightRaised() {
  Capabilities capabilities;
  raised_ = capabilities.Read() && capabilities.Permitted() && !capabilities.Effective() &&
            capabilities.SetEffective(true);
}

ClockRightRaised::~ClockRightRaised() {
  Capabilities capabilities;
  if (raised_ && capabilities.Read()) capabilities.SetEffective(false);
}
