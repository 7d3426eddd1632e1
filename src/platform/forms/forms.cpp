/*
 * Keeps the state of forms, labels and timers and tells a FormBackend about it. Until
 * CreateWindowHandle sets handleAllocated_, position, opacity and captions are only stored;
 * afterwards a change is also passed on. A click takes two reports: MouseDown keeps its target in
 * pressed_, and MouseUp raises OnClick if the release finds the same target.
 */
#include "platform/forms/forms.h"

#include <utility>

#include "platform/system/exception.h"

namespace {

// Raised when the system has no timer left.
constexpr const char* kNoTimerLeftText = "Nicht genügend Timer verfügbar";

}  // namespace

TLabel::TLabel(TForm* owner) : TComponent(owner), form_(*owner) {}

void TLabel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (form_.HandleAllocated()) form_.Backend().LabelTextChanged(*this);
}

TTimer::TTimer(TComponent* owner, FormBackend& backend) : TComponent(owner), backend_(backend) {}

TTimer::~TTimer() {
  if (enabled_) backend_.StopTimer(*this);
}

void TTimer::SetEnabled(bool enabled) {
  // An unchanged value ends here, so a running timer is not started a second time.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) {
    backend_.StopTimer(*this);
  } else if (!backend_.StartTimer(*this)) {
    throw Exception(kNoTimerLeftText);
  }
}

TForm::TForm(TComponent* owner, FormBackend& backend) : TComponent(owner), backend_(backend) {}

TForm::~TForm() {
  if (handleAllocated_) backend_.DestroyFormWindow(*this);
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
  if (handleAllocated_) backend_.MoveFormWindow(*this);
}

void TForm::SetTop(int top) {
  if (top == bounds_.Top) return;
  bounds_.Top = top;
  if (handleAllocated_) backend_.MoveFormWindow(*this);
}

void TForm::SetClientSize(int width, int height) {
  bounds_.Width = width;
  bounds_.Height = height;
}

void TForm::SetAlphaBlendValue(std::uint8_t value) {
  if (value == alpha_) return;
  alpha_ = value;
  if (handleAllocated_) backend_.ApplyOpacity(*this);
}

void TForm::CreateWindowHandle() {
  handleAllocated_ = true;
  backend_.CreateFormWindow(*this);
}

void TForm::Show() {
  visible_ = true;
  backend_.ShowFormWindow(*this);
}

void TForm::Close() {
  backend_.Terminate();
}

TLabel* TForm::LabelAt(int x, int y) const {
  // Labels come in component order, so where two overlap the earlier one gets the click.
  for (TLabel* label : Labels()) {
    if (label->Bounds.Contains(x, y)) return label;
  }
  return nullptr;
}

TComponent* TForm::ClickTargetAt(int x, int y) {
  if (TLabel* label = LabelAt(x, y)) return label;
  // Coordinates count from the client area's corner, so Left and Top play no part. Outside it
  // there is no target.
  return TRect{0, 0, bounds_.Width, bounds_.Height}.Contains(x, y) ? this : nullptr;
}

void TForm::MouseDown(int x, int y) {
  pressed_ = ClickTargetAt(x, y);
}

void TForm::MouseUp(int x, int y) {
  // Cleared before any handler runs, whatever the outcome, so one press gives at most one click.
  TComponent* const pressed = std::exchange(pressed_, nullptr);
  if (pressed == nullptr || pressed != ClickTargetAt(x, y)) return;
  // ClickTargetAt yields only this form or one of its labels, which is what makes the static_cast
  // below valid.
  if (pressed == this) {
    if (OnClick) OnClick(this);
  } else if (auto* label = static_cast<TLabel*>(pressed); label->OnClick) {
    label->OnClick(label);
  }
}
