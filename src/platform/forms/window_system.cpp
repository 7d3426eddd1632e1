/*
 * Routes each report to the form or timer attached under its id. Mouse and close reports go
 * through Dispatch, ticks look in timers_, and both end in Run, which catches what the handler
 * throws.
 */
#include "platform/forms/window_system.h"

#include "platform/forms/forms.h"

WindowSystem::WindowSystem(FormBackend& backend) : backend_(backend) {
  backend_.SetEvents(*this);
}

void WindowSystem::MouseDown(WindowId window, int x, int y) {
  Dispatch(window, [=](TForm& form) { form.MouseDown(x, y); });
}

void WindowSystem::MouseUp(WindowId window, int x, int y) {
  Dispatch(window, [=](TForm& form) { form.MouseUp(x, y); });
}

void WindowSystem::CloseRequested(WindowId window) {
  Dispatch(window, [](TForm& form) { form.Close(); });
}

void WindowSystem::Tick(TimerId timer) {
  const auto found = timers_.find(timer);
  // An id without an entry is ignored. The pointer is copied out, so the handler may detach its
  // own entry.
  if (found != timers_.end()) Run([ticking = found->second] { ticking->Tick(); });
}

void WindowSystem::Dispatch(WindowId window, const std::function<void(TForm&)>& handler) {
  const auto found = forms_.find(window);
  if (found != forms_.end()) Run([&handler, form = found->second] { handler(*form); });
}

void WindowSystem::Run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (OnHandlerError) OnHandlerError(error);
  }
}
