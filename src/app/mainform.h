#pragma once

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/formats.h"
#include "forms/application.h"
#include "forms/forms.h"
#include "timeproto/idtime.h"

// What the window's run needs of the system besides the window itself.
struct MainFormSystem {
  TIdTime::System net;
  LocalClock& clock;
  FormatSettings formats;           // read once at start
  std::vector<std::string> params;  // the command-line arguments after the program's path
};

// The notification window: three lines, old time, offset and new time, and its dismissal.
class TMainForm : public TForm {
 public:
  TMainForm(TComponent* owner, WindowSystem& windows, const MainFormSystem& system);

  TLabel* sync_olddatetime;
  TLabel* sync_clientdiff;
  TLabel* sync_serverdatetime;
  TTimer* QuitTimer;
  TTimer* ScrollTimer;

  // Creation handler: places the window at the corner, synchronises the clock, writes the lines,
  // starts QuitTimer.
  void Sync(TObject* Sender);
  // Starts the slide.
  void Quit(TObject* Sender);
  // One step of the slide: one pixel right, one step of opacity down; closes the window once
  // its left edge has reached the screen's right edge.
  void Scroll(TObject* Sender);

 private:
  const MainFormSystem& system_;
  TScreen screen_;
  TIdTime* TimeClient = nullptr;
};
