/*
 * Holds the state of forms, lines and timers and mirrors it to the backend. CreateWindowHandle
 * hands over what was set so far in one description; afterwards a new position, opacity or caption
 * goes out singly under the window's id. Reports come back through WindowSystem, which finds the
 * form or timer by the id attached here, and a form pairs press and release into a click.
 */
#include "forms/forms.h"

#include <algorithm>
#include <utility>

#include "base/exception.h"

namespace {

// Raised when the system has no timer left.
constexpr const char* kNoTimerLeftText = "Nicht genügend Timer verfügbar";

}  // namespace

TLabel::TLabel(TForm* owner) : TComponent(owner), form_(*owner) {}

void TLabel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  form_.LineChanged(*this);
}

TTimer::TTimer(TComponent* owner, WindowSystem& windows) : TComponent(owner), windows_(windows) {}

TTimer::~TTimer() {
  Stop();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) {
    Stop();
    return;
  }
  // Interval is read at this point, so a new value takes effect at the next enabling. enabled_ is
  // already true: after a failure the timer must be disabled before enabling it can try again.
  running_ = windows_.Backend().StartTimer(Interval);
  if (!running_) throw Exception(kNoTimerLeftText);
  windows_.AttachTimer(*running_, *this);
}

void TTimer::Stop() {
  if (!running_) return;
  // Detached first, so that a tick arriving during the stop finds no timer to call.
  windows_.DetachTimer(*running_);
  windows_.Backend().StopTimer(*running_);
  running_.reset();
}

TForm::TForm(TComponent* owner, WindowSystem& windows) : TComponent(owner), windows_(windows) {}

TForm::~TForm() {
  if (!window_) return;
  windows_.DetachWindow(*window_);
  windows_.Backend().DestroyFormWindow(*window_);
}

std::vector<TLabel*> TForm::Labels() const {
  std::vector<TLabel*> labels;
  for (std::size_t i = 0; i < ComponentCount(); ++i) {
    if (auto* label = dynamic_cast<TLabel*>(Component(i))) labels.push_back(label);
  }
  return labels;
}

void TForm::SetLeft(int left) {
  if (left == bounds_.Left) return;
  bounds_.Left = left;
  if (window_) windows_.Backend().MoveFormWindow(*window_, bounds_.Left, bounds_.Top);
}

void TForm::SetTop(int top) {
  if (top == bounds_.Top) return;
  bounds_.Top = top;
  if (window_) windows_.Backend().MoveFormWindow(*window_, bounds_.Left, bounds_.Top);
}

void TForm::SetClientSize(int width, int height) {
  bounds_.Width = width;
  bounds_.Height = height;
}

void TForm::SetAlphaBlendValue(std::uint8_t value) {
  if (value == alpha_) return;
  alpha_ = value;
  if (window_) windows_.Backend().SetOpacity(*window_, alpha_);
}

AccessibleText TForm::Accessible() const {
  std::string name;
  for (const TLabel* label : Labels()) {
    const std::string& caption = label->Caption();
    // The captions "Ready ", "  " and "10:05" give "Ready, 10:05": a blank line adds neither text
    // nor separator.
    const auto end = caption.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    if (!name.empty()) name += ", ";
    name.append(caption, 0, end + 1);
  }
  return {name, accessibleDescription_};
}

void TForm::SetAccessibleDescription(std::string description) {
  accessibleDescription_ = std::move(description);
  if (window_) windows_.Backend().SetAccessibleText(*window_, Accessible());
}

void TForm::CreateWindowHandle() {
  WindowDescription description{bounds_, alpha_, Color, Font, {}, Accessible(), ShowActivated};
  for (const TLabel* label : Labels())
    description.lines.push_back({label->Caption(), label->Bounds});
  window_ = windows_.Backend().CreateFormWindow(description);
  windows_.AttachWindow(*window_, *this);
}

// CreateWindowHandle must have run, since window_ is read without a test.
void TForm::Show() {
  visible_ = true;
  windows_.Backend().ShowFormWindow(*window_);
}

void TForm::Close() {
  windows_.Backend().Terminate();
}

void TForm::LineChanged(const TLabel& label) {
  if (!window_) return;
  const std::vector<TLabel*> labels = Labels();
  // A label's place in Labels() serves as the backend's line number, because CreateWindowHandle
  // listed the lines in that order. Labels therefore have to exist before the window is made and
  // keep their order.
  const auto line = std::find(labels.begin(), labels.end(), &label) - labels.begin();
  windows_.Backend().SetLineText(*window_, static_cast<std::size_t>(line), label.Caption());
  windows_.Backend().SetAccessibleText(*window_, Accessible());
}

TLabel* TForm::LabelAt(int x, int y) const {
  for (TLabel* label : Labels()) {
    if (label->Bounds.Contains(x, y)) return label;
  }
  return nullptr;
}

// Lines go before the form, and where two overlap the first created wins. With a width of 200, x
// from 0 to 199 can hit the form.
TComponent* TForm::ClickTargetAt(int x, int y) {
  if (TLabel* label = LabelAt(x, y)) return label;
  return TRect{0, 0, bounds_.Width, bounds_.Height}.Contains(x, y) ? this : nullptr;
}

void TForm::MouseDown(int x, int y) {
  pressed_ = ClickTargetAt(x, y);
}

void TForm::MouseUp(int x, int y) {
  // Emptied before a handler runs, so one press serves at most one release. A press on one line
  // released over another matches nothing and is dropped.
  TComponent* const pressed = std::exchange(pressed_, nullptr);
  if (pressed == nullptr || pressed != ClickTargetAt(x, y)) return;
  if (pressed == this) {
    if (OnClick) OnClick(this);
  } else if (auto* label = static_cast<TLabel*>(pressed); label->OnClick) {
    label->OnClick(label);
  }
}
