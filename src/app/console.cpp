#include "app/console.h"

#include <cstdio>
#include <exception>

#include "app/options.h"
#include "sync/sync_clock.h"

namespace {

void PrintLine(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
}

}  // namespace

void PrintReport(const std::string& text) {
  std::string lines = text;
  for (auto at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at)) {
    lines.erase(at, 1);
  }
  PrintLine(stderr, lines);
}

void PrintLines(const TMainForm& form) {
  for (const TLabel* line :
       {form.sync_olddatetime, form.sync_clientdiff, form.sync_serverdatetime}) {
    if (!line->Caption().empty()) PrintLine(stdout, line->Caption());
  }
}

int Query(const MainFormSystem& system) {
  TIdTime client(nullptr, system.net);
  client.Host = TimeServerOf(system.params);
  SyncOutcome outcome;
  try {
    outcome = SyncClock(client, system.clock, system.formats, ClockAction::kCompare);
  } catch (const std::exception& error) {
    PrintReport(ErrorReportText(error.what()));
    return 1;
  }
  if (!outcome.oldDateTime) {
    PrintLine(stderr, outcome.clientDiff);
    return 1;
  }
  PrintLine(stdout, *outcome.oldDateTime);
  PrintLine(stdout, outcome.clientDiff);
  PrintLine(stdout, *outcome.serverDateTime);
  return 0;
}
