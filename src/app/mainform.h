#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/formats.h"
#include "forms/application.h"
#include "forms/forms.h"
#include "sync/server_choice.h"
#include "sync/sync_clock.h"
#include "timeproto/idtime.h"
#include "timeproto/sntp_client.h"

// What the window's run needs of the system besides the window itself.
struct MainFormSystem {
  TIdTime::System net;
  LocalClock& clock;
  MonotonicClock& monotonic;        // for NTP's round trip
  FormatSettings formats;           // read once at start
  std::vector<std::string> params;  // the command-line arguments after the program's path
  // Told what the run's exchange gave, before the lines are written (the Linux program says who
  // answered, and why there was no usable time).
  std::function<void(const SyncOutcome&)> onOutcome = {};
  // The platform's NTS, made when nts:// asks for it (the Linux program loads its TLS library
  // then); empty where the platform has none.
  std::function<NtsSystem()> nts = {};

  TSntpClient::System Ntp() const { return {net.sockets, clock, monotonic, net.zone}; }
};

// The NTP client aimed at server (ntp:// or nts://): for nts://, the platform's NTS and the
// build's date, before which no certificate's dates or server's time count.
void AimNtpClient(TSntpClient& client, const ServerChoice& server, const MainFormSystem& system);

// The notification window: three lines, old time, offset and new time, and its dismissal.
class TMainForm : public TForm {
 public:
  TMainForm(TComponent* owner, WindowSystem& windows, const MainFormSystem& system);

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

 private:
  const MainFormSystem& system_;
  TScreen screen_;
  TIdTime* TimeClient = nullptr;     // for the Time protocol
  TSntpClient* NtpClient = nullptr;  // for NTP
};
