/*
 * Receives the backend's reports and passes each to the form or timer registered under its id.
 * Window reports go through Dispatch, ticks look up their own map, and both end in Run, which
 * keeps handler errors out of the event loop. A report whose id is no longer attached is dropped.
 */
#include "forms/window_system.h"

WindowSystem::WindowSystem(FormBackend& backend) : backend_(backend) {
  backend_.SetEvents(*this);
}

void WindowSystem::MouseDown(WindowId window, int x, int y) noexcept {
  Dispatch(window, [=](WindowEvents& events) { events.MouseDown(x, y); });
}

void WindowSystem::MouseUp(WindowId window, int x, int y) noexcept {
  Dispatch(window, [=](WindowEvents& events) { events.MouseUp(x, y); });
}

void WindowSystem::CloseRequested(WindowId window) noexcept {
  Dispatch(window, [](WindowEvents& events) { events.CloseRequested(); });
}

void WindowSystem::KeyDown(WindowId window, TKey key) noexcept {
  Dispatch(window, [key](WindowEvents& events) { events.KeyDown(key); });
}

void WindowSystem::Tick(TimerId timer) noexcept {
  const auto found = timers_.find(timer);
  // The pointer is copied out of the map, so the handler may detach its own timer while it runs.
  if (found != timers_.end()) Run([ticking = found->second] { ticking->Tick(); });
}

void WindowSystem::Dispatch(WindowId window, const std::function<void(WindowEvents&)>& handler) {
  const auto found = windows_.find(window);
  if (found != windows_.end()) Run([&handler, events = found->second] { handler(*events); });
}

// Handlers must raise types derived from std::exception: anything else would reach the noexcept
// callers and end the program.
void WindowSystem::Run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (OnHandlerError) OnHandlerError(error);
  }
}
