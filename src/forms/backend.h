#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the forms layer tells a window system, as values, and what the window system reports back
// to it. A backend knows nothing of forms, lines or timers as objects: it holds the values it was
// told, and names its windows and timers by the ids it handed out.

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Contains(int x, int y) const {
    return x >= Left && x < Left + Width && y >= Top && y < Top + Height;
  }
};

struct TFont {
  std::string Name;
  int Height = 0;  // negative: the character height in pixels
  bool Bold = false;
  std::uint32_t Color = 0;  // 0xRRGGBB
};

// One line of text, centred in its box (client pixels), cut off at the box's edges, never wrapped.
struct LineDescription {
  std::string text;
  TRect box;
};

// What a screen reader says of a window: its name and what it is for.
struct AccessibleText {
  std::string name;
  std::string description;

  friend bool operator==(const AccessibleText&, const AccessibleText&) = default;
};

// A frameless, topmost window, translucent at opacity (0 to 255), whose client area is the whole
// window: its position and size on the screen, its colours and font, its lines, and what a
// screen reader says of it. It takes no focus, so it announces itself when it shows.
struct WindowDescription {
  TRect bounds;
  std::uint8_t opacity = 255;
  std::uint32_t color = 0;  // 0xRRGGBB
  TFont font;
  std::vector<LineDescription> lines;
  AccessibleText accessible;
  // Shown, it takes the keyboard (a window that waits for the user); otherwise it shows as a
  // notification does, the keyboard left where it was, and never takes it.
  bool takesFocus = true;
};

using WindowId = std::uintptr_t;
using TimerId = std::uintptr_t;

// The keys a window hears of: those that answer it, as a button's would.
enum class TKey {
  kEscape,
  kEnter,
};

// Where a window system reports what happens: one sink, which the forms layer owns.
class FormEvents {
 public:
  // None raises: they are called from inside the window system's event loop, which a window
  // system may run with a C++ runtime of its own (the Linux program's module), and an error that
  // unwound through its frames would meet an unwinder that does not know them.
  // The left button went down or up at a client point of the window.
  virtual void MouseDown(WindowId window, int x, int y) noexcept = 0;
  virtual void MouseUp(WindowId window, int x, int y) noexcept = 0;
  // A close from outside: the window manager, the taskbar.
  virtual void CloseRequested(WindowId window) noexcept = 0;
  // One of the keys went down while the window had the keyboard.
  virtual void KeyDown(WindowId window, TKey key) noexcept = 0;
  virtual void Tick(TimerId timer) noexcept = 0;

 protected:
  ~FormEvents() = default;
};

// What a window system does for the forms layer.
class FormBackend {
 public:
  virtual ~FormBackend() = default;

  // Where clicks, ticks and closes go; told once, before the first window.
  virtual void SetEvents(FormEvents& events) = 0;
  // The application's title: the caption of its windows and of its taskbar entry.
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // Makes the window, hidden.
  virtual WindowId CreateFormWindow(const WindowDescription& window) = 0;
  // The window goes; no report names it after.
  virtual void DestroyFormWindow(WindowId window) = 0;
  virtual void ShowFormWindow(WindowId window) = 0;
  // Without activating it and without changing the stacking order.
  virtual void MoveFormWindow(WindowId window, int left, int top) = 0;
  virtual void SetOpacity(WindowId window, std::uint8_t opacity) = 0;
  // line: its place in the window's description.
  virtual void SetLineText(WindowId window, std::size_t line, const std::string& text) = 0;
  // Tells a screen reader that the window's name or description changed.
  virtual void SetAccessibleText(WindowId window, const AccessibleText& text) = 0;
  // A repeating timer whose first tick comes one interval from now; none when the system has no
  // timer left.
  virtual std::optional<TimerId> StartTimer(int intervalMs) = 0;
  virtual void StopTimer(TimerId timer) = 0;
  // Modal: the program's windows take no input until the user has closed it.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text) = 0;
  // The width of the primary screen in pixels, as it is now.
  virtual int ScreenWidth() = 0;
  // The screen's pixels per inch, and the text height in pixels of the font at a character height
  // of characterHeight pixels.
  virtual int PixelsPerInch() = 0;
  virtual int TextHeight(const TFont& font, int characterHeight) = 0;
  // Reports events one at a time until Terminate.
  virtual void RunLoop() = 0;
  // Asks the loop to end; returns at once.
  virtual void Terminate() = 0;
};
