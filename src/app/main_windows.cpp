// chronavo.exe: sets the clock from a time server and shows what happened.

#include "app/console.h"
#include "app/mainform.h"
#include "forms/application.h"
#include "platform/win32/clock.h"
#include "platform/win32/command_line.h"
#include "platform/win32/console_lines.h"
#include "platform/win32/formats.h"
#include "platform/win32/nts.h"
#include "platform/win32/sockets.h"
#include "platform/win32/window_backend.h"

int main() {
  const std::unique_ptr<FormBackend> backend = MakeWin32Backend();
  // Started from a console, the program says there why a run did not set the clock, as the Linux
  // program says it on standard error.
  ConsoleLines& lines = ParentConsoleLines();
  const RunSystem system{
      {WinsockSocketApi(), WindowsTickCounter(), WindowsZoneInformation()},
      WindowsLocalClock(),
      WindowsMonotonicClock(),
      WindowsFormatSettings(),
      TimeServer(WindowsParams()),
      [&lines](const SyncOutcome& outcome) { PrintOutcomeNotes(lines, outcome, false); },
      &WindowsNts};
  WindowSystem windows(*backend);
  TApplication application(windows);
  application.OnReport = [&lines, &system](const std::exception& error, const std::string& text) {
    PrintReport(lines, error, text, system.server);
  };
  application.SetTitle("Chronavo...");
  application.CreateForm<TMainForm>(system);
  application.Run();
  return 0;
}
