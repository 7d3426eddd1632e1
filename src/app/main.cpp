// chronavo for Linux: sets the clock from a time server and shows what happened.

#include <cstdio>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "app/options.h"
#include "platform/forms/application.h"
#include "platform/posix/sockets.h"
#include "platform/posix/system.h"
#include "platform/qt/qt_backend.h"
#include "platform/system/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> params = ArgumentsOf(argc, argv);
  switch (StartActionOf(params)) {
    case StartAction::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case StartAction::kVersion:
      std::fputs(kVersionText, stdout);
      return 0;
    case StartAction::kRun:
      break;
  }

  const std::unique_ptr<FormBackend> backend = MakeQtBackend(argc, argv);
  const MainFormSystem system{{PosixSocketApi(), PosixTickCounter(), PosixZoneInformation()},
                              PosixLocalClock(),
                              PosixFormatSettings(),
                              params};
  WindowSystem windows(*backend);
  TApplication application(windows);
  application.SetTitle("Chronavo...");
  application.CreateForm<TMainForm>(system);
  application.Run();
  return 0;
}
