#include "app/options.h"

StartAction StartActionOf(const std::vector<std::string>& params) {
  if (params.empty()) return StartAction::kRun;
  if (params.front() == "--help") return StartAction::kHelp;
  if (params.front() == "--version") return StartAction::kVersion;
  return StartAction::kRun;
}
