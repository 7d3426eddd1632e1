// chronavo.exe: sets the clock from a time server and shows what happened.

#include "app/mainform.h"
#include "forms/application.h"
#include "platform/win32/clock.h"
#include "platform/win32/command_line.h"
#include "platform/win32/formats.h"
#include "platform/win32/nts.h"
#include "platform/win32/sockets.h"
#include "platform/win32/window_backend.h"

int main() {
  const std::unique_ptr<FormBackend> backend = MakeWin32Backend();
  const MainFormSystem system{{WinsockSocketApi(), WindowsTickCounter(), WindowsZoneInformation()},
                              WindowsLocalClock(),
                              WindowsMonotonicClock(),
                              WindowsFormatSettings(),
                              WindowsParams(),
                              {},
                              &WindowsNts};
  WindowSystem windows(*backend);
  TApplication application(windows);
  application.SetTitle("Chronavo...");
  application.CreateForm<TMainForm>(system);
  application.Run();
  return 0;
}
