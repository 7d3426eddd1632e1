#include "app/mainform.h"

#include "net/error_codes.h"
#include "net/errors.h"

namespace {

// The layout is drawn for 96 pixels per inch and a font whose text is 13 pixels high.
constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignTextHeight = 13;

// Where the window stands until the run places it at the corner.
constexpr int kLayoutLeft = 223;
constexpr int kLayoutTop = 112;
constexpr int kClientWidth = 169;
constexpr int kClientHeight = 42;
constexpr int kLineHeight = 14;
constexpr std::uint8_t kOpacity = 120;  // of 255
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// What a screen reader says of the window while it waits with "Bitte warten ...": a run that
// did not reach its end raised an error, which the error box showed.
constexpr const char* kWaitingDescription =
    "The clock was not set: the error message said why. A click on its middle or bottom line, or "
    "Esc or Enter, closes it.";

// value * numerator / denominator, rounded to the nearest integer, halves away from zero.
int MulDivRounded(int value, int numerator, int denominator) {
  const long long product = 2LL * value * numerator;
  const long long twice = product >= 0 ? product + denominator : product - denominator;
  return static_cast<int>(twice / (2LL * denominator));
}

// Each edge is scaled on its own, so boxes that tiled the window still tile it.
TRect Scaled(const TRect& box, int measured) {
  const int left = MulDivRounded(box.Left, measured, kDesignTextHeight);
  const int top = MulDivRounded(box.Top, measured, kDesignTextHeight);
  const int right = MulDivRounded(box.Left + box.Width, measured, kDesignTextHeight);
  const int bottom = MulDivRounded(box.Top + box.Height, measured, kDesignTextHeight);
  return {left, top, right - left, bottom - top};
}

}  // namespace

TMainForm::TMainForm(TComponent* owner, WindowSystem& windows, const RunSystem& system)
    : TForm(owner, windows), system_(system), screen_(windows.Backend()) {
  SetLeft(kLayoutLeft);
  SetTop(kLayoutTop);
  SetClientSize(kClientWidth, kClientHeight);
  SetAlphaBlendValue(kOpacity);
  Color = kBlue;
  Font = {.Name = "MS Sans Serif", .Height = -11, .Bold = true, .Color = kWhite};

  sync_olddatetime = new TLabel(this);
  sync_clientdiff = new TLabel(this);
  sync_serverdatetime = new TLabel(this);
  TLabel* const lines[] = {sync_olddatetime, sync_clientdiff, sync_serverdatetime};
  for (int row = 0; row < 3; ++row)
    lines[row]->Bounds = {0, row * kLineHeight, kClientWidth, kLineHeight};
  sync_clientdiff->SetCaption("Bitte warten ...");
  SetAccessibleDescription(kWaitingDescription);

  QuitTimer = new TTimer(this, windows);
  QuitTimer->Interval = 3000;
  ScrollTimer = new TTimer(this, windows);
  ScrollTimer->Interval = 10;

  const auto quit = [this](TObject* sender) { Quit(sender); };
  OnCreate = [this](TObject* sender) { Sync(sender); };
  OnClick = quit;
  // The keys do what a click on the middle line does: the waiting window has a way out by the
  // keyboard too.
  OnKeyDown = [this](TObject* sender, TKey /*key*/) { Quit(sender); };
  sync_clientdiff->OnClick = quit;
  sync_serverdatetime->OnClick = quit;
  QuitTimer->OnTimer = quit;
  ScrollTimer->OnTimer = [this](TObject* sender) { Scroll(sender); };

  // Follow the system's text size: the font by the screen's resolution, then every box by the
  // height the scaled font measures.
  FormBackend& backend = windows.Backend();
  Font.Height = MulDivRounded(Font.Height, backend.PixelsPerInch(), kDesignPixelsPerInch);
  const int measured = backend.TextHeight(Font, -Font.Height);
  if (measured != kDesignTextHeight) {
    const TRect client = Scaled({0, 0, Width(), Height()}, measured);
    SetClientSize(client.Width, client.Height);
    for (TLabel* line : lines) line->Bounds = Scaled(line->Bounds, measured);
  }
}

void TMainForm::Sync(TObject* /*Sender*/) {
  TimeClient = MakeRunClient(this, system_);

  SetTop(0);
  SetLeft(screen_.Width() - Width());

  // The Windows program has no usage errors: an argument that names no server is a host that
  // cannot be found. (The Linux program refuses it before the window.)
  if (!system_.server.choice.mistake.empty()) throw EIdSocketError(wsa::kHostNotFound);
  SyncOutcome outcome = SyncWith(TimeClient, system_);
  if (system_.onOutcome) system_.onOutcome(outcome);
  if (outcome.serverDateTime) sync_serverdatetime->SetCaption(std::move(*outcome.serverDateTime));
  if (outcome.oldDateTime) sync_olddatetime->SetCaption(std::move(*outcome.oldDateTime));
  sync_clientdiff->SetCaption(std::move(outcome.clientDiff));
  SetAccessibleDescription({});  // the lines say it all now
  // A notification: it leaves by itself, so the keyboard stays with whatever the user types into.
  // (The window that waits after an error takes it: Esc and Enter end its wait.)
  ShowActivated = false;
  QuitTimer->SetEnabled(true);
  // The NTP client's query closes its sockets on every way out.
  if (TimeClient.time != nullptr) TimeClient.time->CloseConnection();
}

std::vector<std::string> TMainForm::ShownLines() const {
  std::vector<std::string> shown;
  for (const TLabel* line : {sync_olddatetime, sync_clientdiff, sync_serverdatetime}) {
    if (!line->Caption().empty()) shown.push_back(line->Caption());
  }
  return shown;
}

void TMainForm::Quit(TObject* /*Sender*/) {
  ScrollTimer->SetEnabled(true);
}

void TMainForm::Scroll(TObject* /*Sender*/) {
  // Reached or passed: a screen that became narrower than the left edge still ends the slide.
  if (Left() >= screen_.Width()) Close();
  SetLeft(Left() + 1);
  if (AlphaBlendValue() > 0) SetAlphaBlendValue(AlphaBlendValue() - 1);
}
