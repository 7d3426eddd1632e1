#pragma once

#include <exception>
#include <functional>
#include <map>

#include "forms/backend.h"

// What a form's window hears of the window system: a report of the backend's, for that window.
class WindowEvents {
 public:
  // The left button went down or up at a client point.
  virtual void MouseDown(int x, int y) = 0;
  virtual void MouseUp(int x, int y) = 0;
  // A close from outside: the window manager, the taskbar.
  virtual void CloseRequested() = 0;
  virtual void KeyDown(TKey key) = 0;

 protected:
  ~WindowEvents() = default;
};

// What a running timer hears: each tick of its system timer.
class TimerEvents {
 public:
  virtual void Tick() = 0;

 protected:
  ~TimerEvents() = default;
};

// The forms layer's side of a window system: the backend that forms and timers tell their values
// to, and the sink of its reports, which it hands to the window or timer each names. An error that
// a handler raises goes to OnHandlerError, the application's report, and the loop goes on.
class WindowSystem final : private FormEvents {
 public:
  explicit WindowSystem(FormBackend& backend);

  FormBackend& Backend() const { return backend_; }

  // A form's window and a running timer, from when the backend named them until they go.
  void AttachWindow(WindowId window, WindowEvents& events) { windows_[window] = &events; }
  void DetachWindow(WindowId window) { windows_.erase(window); }
  void AttachTimer(TimerId timer, TimerEvents& events) { timers_[timer] = &events; }
  void DetachTimer(TimerId timer) { timers_.erase(timer); }

  std::function<void(const std::exception&)> OnHandlerError;

 private:
  void MouseDown(WindowId window, int x, int y) noexcept override;
  void MouseUp(WindowId window, int x, int y) noexcept override;
  void CloseRequested(WindowId window) noexcept override;
  void KeyDown(WindowId window, TKey key) noexcept override;
  void Tick(TimerId timer) noexcept override;
  // Runs the handler of a report for a window that is still there.
  void Dispatch(WindowId window, const std::function<void(WindowEvents&)>& handler);
  // Runs a handler; its error goes to the report.
  void Run(const std::function<void()>& handler);

  FormBackend& backend_;
  std::map<WindowId, WindowEvents*> windows_;
  std::map<TimerId, TimerEvents*> timers_;
};
