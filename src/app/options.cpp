#include "app/options.h"

#include "sync/default_host.h"

StartAction StartActionOf(const std::vector<std::string>& params) {
  if (params.empty()) return StartAction::kRun;
  if (params.front() == "--help") return StartAction::kHelp;
  if (params.front() == "--version") return StartAction::kVersion;
  return StartAction::kRun;
}

std::string UsageText() {
  return std::string(
             "Usage: chronavo [TIMESERVER]\n"
             "Sets the clock from TIMESERVER (a host name or dotted IPv4 address; default ") +
         kDefaultTimeHost +
         ")\n"
         "with the Time protocol (RFC 868, TCP port 37) and shows the old time, the offset and "
         "the\n"
         "new time for a few seconds. Setting the clock needs the right to change the system "
         "time.\n"
         "\n"
         "  --help     show this text\n"
         "  --version  show the version\n";
}
