// chronavo for Linux: sets the clock from a time server and shows what happened.

#include <cstdio>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/mainform.h"
#include "app/options.h"
#include "base/command_line.h"
#include "forms/application.h"
#include "platform/linux/clock.h"
#include "platform/linux/clock_right.h"
#include "platform/linux/formats.h"
#include "platform/linux/module_loader.h"
#include "platform/linux/nts.h"
#include "platform/linux/sockets.h"
#include "platform/linux/standard_streams.h"
#include "platform/qt/window_module.h"

int main(int argc, char** argv) {
  LowerClockRight();
  PrepareStandardStreams();
  const StartOptions options = ParseOptions(ArgumentsOf(argc, argv));
  switch (options.action) {
    case StartOptions::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return FlushStandardOutput() ? 0 : 1;
    case StartOptions::kVersion:
      std::fputs(kVersionText, stdout);
      return FlushStandardOutput() ? 0 : 1;
    case StartOptions::kUnknownOption:
      std::fputs(UnknownOptionText(options.unknownOption).c_str(), stderr);
      return 2;
    case StartOptions::kConflictingOptions:
      std::fputs(ConflictingOptionsText(), stderr);
      return 2;
    case StartOptions::kNoServer:
      std::fputs(NoServerText(options.server.argument, options.server.choice.mistake).c_str(),
                 stderr);
      return 2;
    case StartOptions::kQuery:
    case StartOptions::kNoWindow:
    case StartOptions::kRun:
      break;
  }

  const bool verbose = options.verbose;
  const RunSystem system{{PosixSocketApi(), PosixTickCounter(), PosixZoneInformation()},
                         PosixLocalClock(),
                         PosixMonotonicClock(),
                         PosixFormatSettings(),
                         options.server,
                         [verbose](const SyncOutcome& outcome) {
                           PrintOutcomeNotes(StandardStreamLines(), outcome, verbose);
                         },
                         &LinuxNts};
  if (options.action != StartOptions::kRun) {
    const int status = RunWithoutWindow(
        StandardStreamLines(), system,
        options.action == StartOptions::kQuery ? ClockAction::kCompare : ClockAction::kSet,
        verbose);
    return FlushStandardOutput() ? status : 1;
  }
  // The window system, and with it Qt, only now: a run without a window never loads it.
  std::string noModule;
  const auto* const window = static_cast<const QtWindowModule*>(
      LoadModuleTable(kQtWindowModuleFile, kQtWindowModuleEntry, CHRONAVO_MODULE_DIR, noModule));
  const auto say = [window](const char* what, const std::string& reason) {
    std::fprintf(window != nullptr ? window->noDisplayReasonStream() : stderr,
                 "chronavo: %s (%s); chronavo --no-window sets the clock without one\n", what,
                 reason.c_str());
  };
  if (window == nullptr) {
    say("the window system did not start", noModule);
    return 1;
  }
  if (const auto reason = window->whyNoDisplay()) {
    say("no display to show the window on", *reason);
    return 1;
  }

  const std::unique_ptr<FormBackend> backend = window->makeBackend(
      argc, argv,
      [&say](const std::string& reason) { say("the window system did not start", reason); });
  if (!backend) return 1;
  WindowSystem windows(*backend);
  TApplication application(windows);
  application.OnReport = [&system](const std::exception& error, const std::string& text) {
    PrintReport(StandardStreamLines(), error, text, system.server);
  };
  application.SetTitle("Chronavo...");
  const TMainForm& form = application.CreateForm<TMainForm>(system);
  // A run from autostart or a script leaves its result in the log: the lines, once the run has
  // reached its end (it has not when an error was reported).
  // A line that could not be written is said on standard error; the window still shows it.
  if (form.QuitTimer->Enabled()) PrintLines(StandardStreamLines(), form.ShownLines());
  FlushStandardOutput();
  application.Run();
  // What was said in the run is out before the process ends, and it ends at once.
  FlushStandardOutput();
  window->endWindowRun(0);
}
