#pragma once

#include <exception>
#include <functional>
#include <map>

#include "platform/forms/backend.h"

class TForm;
class TTimer;

// The forms layer's side of a window system: the backend that forms and timers tell their values
// to, and the sink of its reports, which it hands to the form or timer each names. An error that a
// handler raises goes to OnHandlerError, the application's report, and the loop goes on.
class WindowSystem final : private FormEvents {
 public:
  explicit WindowSystem(FormBackend& backend);

  FormBackend& Backend() const { return backend_; }

  // A form's window and a running timer, from when the backend named them until they go.
  void AttachWindow(WindowId window, TForm& form) { forms_[window] = &form; }
  void DetachWindow(WindowId window) { forms_.erase(window); }
  void AttachTimer(TimerId timer, TTimer& owner) { timers_[timer] = &owner; }
  void DetachTimer(TimerId timer) { timers_.erase(timer); }

  std::function<void(const std::exception&)> OnHandlerError;

 private:
  void MouseDown(WindowId window, int x, int y) override;
  void MouseUp(WindowId window, int x, int y) override;
  void CloseRequested(WindowId window) override;
  void Tick(TimerId timer) override;
  // Runs the handler of a report for a form that is still there.
  void Dispatch(WindowId window, const std::function<void(TForm&)>& handler);
  // Runs a handler; its error goes to the report.
  void Run(const std::function<void()>& handler);

  FormBackend& backend_;
  std::map<WindowId, TForm*> forms_;
  std::map<TimerId, TTimer*> timers_;
};
