#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/component.h"
#include "forms/backend.h"
#include "forms/window_system.h"

using TNotifyEvent = std::function<void(TObject* sender)>;
using TKeyEvent = std::function<void(TObject* sender, TKey key)>;

class TForm;

// One line of text, centred in its box, cut off at the box's edges, never wrapped.
class TLabel : public TComponent {
 public:
  explicit TLabel(TForm* owner);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  TRect Bounds;  // in the form's client area
  TNotifyEvent OnClick;

 private:
  TForm& form_;
  std::string caption_;
};

// A repeating timer: the first tick comes one Interval after it was enabled.
class TTimer : public TComponent, private TimerEvents {
 public:
  TTimer(TComponent* owner, WindowSystem& windows);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  // Setting the value it has does nothing. Enabling starts the system timer at once; when the
  // system has none left the timer still counts as enabled, and it raises.
  void SetEnabled(bool enabled);

  int Interval = 1000;  // milliseconds
  TNotifyEvent OnTimer;

 private:
  // Each tick of the system timer.
  void Tick() override {
    if (OnTimer) OnTimer(this);
  }
  void Stop();

  WindowSystem& windows_;
  bool enabled_ = false;
  std::optional<TimerId> running_;
};

// A frameless window; positions are screen pixels.
class TForm : public TComponent, private WindowEvents {
 public:
  TForm(TComponent* owner, WindowSystem& windows);
  // The system window goes with the form.
  ~TForm() override;

  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width; }
  int Height() const { return bounds_.Height; }
  void SetLeft(int left);
  void SetTop(int top);
  // The window has no frame: its client area is the whole window.
  void SetClientSize(int width, int height);
  const TRect& BoundsRect() const { return bounds_; }

  std::uint8_t AlphaBlendValue() const { return alpha_; }
  void SetAlphaBlendValue(std::uint8_t value);

  // Makes the system window, hidden, from the state the form has now; from then on every change
  // reaches it.
  void CreateWindowHandle();
  bool Visible() const { return visible_; }
  void Show();
  // Closing the main window ends the application's event loop; the window stays as it is.
  void Close();

  // The lines, in creation order.
  std::vector<TLabel*> Labels() const;

  // What a screen reader says of the window: its name is its lines that hold text, in order,
  // joined with ", " (without their trailing blanks); the description is the form's to give.
  AccessibleText Accessible() const;
  void SetAccessibleDescription(std::string description);

  std::uint32_t Color = 0;  // 0xRRGGBB
  TFont Font;
  // As WindowDescription::takesFocus; read when the system window is made.
  bool ShowActivated = true;
  TNotifyEvent OnCreate;
  TNotifyEvent OnClick;
  TKeyEvent OnKeyDown;  // Esc or Enter, while the window has the keyboard

 private:
  friend class TLabel;
  // The left button went down or up at a point of the client area. A click is a press and a
  // release on the same line, and goes to that line only; at a point no line covers it goes to
  // the form itself.
  void MouseDown(int x, int y) override;
  void MouseUp(int x, int y) override;
  // A close from outside closes the form as Close does.
  void CloseRequested() override { Close(); }
  void KeyDown(TKey key) override {
    if (OnKeyDown) OnKeyDown(this, key);
  }
  // A line's new caption, for the window.
  void LineChanged(const TLabel& label);
  // The line under a point of the client area; nullptr where none is.
  TLabel* LabelAt(int x, int y) const;
  // What a press at the point would click: a line, or the form itself.
  TComponent* ClickTargetAt(int x, int y);

  WindowSystem& windows_;
  TRect bounds_;
  std::uint8_t alpha_ = 255;
  TComponent* pressed_ = nullptr;
  std::optional<WindowId> window_;
  bool visible_ = false;
  std::string accessibleDescription_;
};
