#pragma once

#include <string>
#include <vector>

#include "app/run_client.h"
#include "app/run_system.h"
#include "forms/application.h"
#include "forms/forms.h"

// The notification window: three lines, old time, offset and new time, and its dismissal.
class TMainForm : public TForm {
 public:
  TMainForm(TComponent* owner, WindowSystem& windows, const RunSystem& system);

  TLabel* sync_olddatetime;
  TLabel* sync_clientdiff;
  TLabel* sync_serverdatetime;
  TTimer* QuitTimer;
  TTimer* ScrollTimer;

  // Creation handler: places the window at the corner, synchronises the clock with the protocol
  // the server argument names, writes the lines, starts QuitTimer.
  void Sync(TObject* Sender);
  // Starts the slide.
  void Quit(TObject* Sender);
  // One step of the slide: one pixel right, one step of opacity down; closes the window once
  // its left edge has reached the screen's right edge.
  void Scroll(TObject* Sender);

  // The lines that hold text, from the top: what a log gets of the window.
  std::vector<std::string> ShownLines() const;

 private:
  const RunSystem& system_;
  TScreen screen_;
  RunClient TimeClient;  // the protocol client that Sync makes; the window owns it
};
