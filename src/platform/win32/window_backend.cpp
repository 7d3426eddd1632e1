#include "platform/win32/window_backend.h"

#include <windows.h>

#include <map>
#include <vector>

#include "platform/win32/line_fonts.h"
#include "platform/win32/text.h"

namespace {

constexpr const wchar_t* kApplicationClass = L"ChronavoApplication";
constexpr const wchar_t* kFormClass = L"ChronavoForm";

COLORREF ColourOf(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// Looked up by name once: where the system has none, windows stay opaque.
SetLayeredWindowAttributesFn FindSetLayeredWindowAttributes() {
  HMODULE user32 = GetModuleHandleW(L"User32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<SetLayeredWindowAttributesFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
}

class Win32Backend final : public FormBackend {
 public:
  Win32Backend() : setLayeredAttributes_(FindSetLayeredWindowAttributes()) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HICON icon = LoadIconW(instance, L"MAINICON");

    WNDCLASSW application{};
    application.lpfnWndProc = &Win32Backend::ApplicationProc;
    application.hInstance = instance;
    application.hIcon = icon;
    application.lpszClassName = kApplicationClass;
    RegisterClassW(&application);

    WNDCLASSW form{};
    form.style = CS_DBLCLKS;
    form.lpfnWndProc = &Win32Backend::FormProc;
    form.hInstance = instance;
    form.hIcon = icon;
    form.hCursor = LoadCursor(nullptr, IDC_ARROW);
    form.lpszClassName = kFormClass;
    RegisterClassW(&form);

    // Zero-sized and off to the side: it exists for its taskbar button, its title and as the
    // owner of the other windows and of the error box.
    application_ = CreateWindowExW(
        0, kApplicationClass, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
        nullptr, instance, this);
  }

  ~Win32Backend() override { DestroyWindow(application_); }

  void SetEvents(FormEvents& events) override { events_ = &events; }

  void SetApplicationTitle(const std::string& title) override {
    SetWindowTextW(application_, WideFromUtf8(title).c_str());
  }

  // The window's handle is its id; the window keeps a pointer to this backend, which paints it
  // from the description.
  WindowId CreateFormWindow(const WindowDescription& description) override {
    if (!fonts_) fonts_ = std::make_unique<LineFonts>(description.font, -description.font.Height);
    const DWORD layered = setLayeredAttributes_ != nullptr ? WS_EX_LAYERED : 0;
    const TRect& bounds = description.bounds;
    // A notification is never activated: not as it shows, not at a click. Its text is what a
    // screen reader names it by: its lines, not the title, which stays the application window's
    // (the taskbar button's).
    const DWORD activation = description.takesFocus ? 0 : WS_EX_NOACTIVATE;
    HWND window = CreateWindowExW(layered | activation | WS_EX_TOPMOST, kFormClass,
                                  WideFromUtf8(description.accessible.name).c_str(), WS_POPUP,
                                  bounds.Left, bounds.Top, bounds.Width, bounds.Height,
                                  application_, nullptr, GetModuleHandleW(nullptr), this);
    windows_[window] = description;
    SetOpacity(IdOf(window), description.opacity);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return IdOf(window);
  }

  void DestroyFormWindow(WindowId id) override {
    windows_.erase(WindowOf(id));
    DestroyWindow(WindowOf(id));
  }

  // A notification shows without taking the keyboard, and says so to a screen reader as an
  // alert; a window that waits for the user takes the keyboard.
  void ShowFormWindow(WindowId id) override {
    // The taskbar button belongs to the application window; it shows while a window is shown.
    ::ShowWindow(application_, SW_SHOWNOACTIVATE);
    const bool takesFocus = windows_.at(WindowOf(id)).takesFocus;
    ::ShowWindow(WindowOf(id), takesFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    UpdateWindow(WindowOf(id));
    if (!takesFocus) NotifyWinEvent(EVENT_SYSTEM_ALERT, WindowOf(id), OBJID_WINDOW, CHILDID_SELF);
  }

  void MoveFormWindow(WindowId id, int left, int top) override {
    SetWindowPos(WindowOf(id), nullptr, left, top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void SetOpacity(WindowId id, std::uint8_t opacity) override {
    if (setLayeredAttributes_ != nullptr) {
      setLayeredAttributes_(WindowOf(id), 0, opacity, LWA_ALPHA);
    }
  }

  void SetLineText(WindowId id, std::size_t line, const std::string& text) override {
    LineDescription& shown = windows_.at(WindowOf(id)).lines.at(line);
    shown.text = text;
    const RECT box = BoxOf(shown.box);
    InvalidateRect(WindowOf(id), &box, TRUE);
  }

  // The window's default accessible name is its text; the change is announced as a name change
  // (Windows' own WM_SETTEXT handling may announce it as well, Wine's does not). The description
  // has no place in a plain window's default accessible object.
  void SetAccessibleText(WindowId id, const AccessibleText& text) override {
    SetWindowTextW(WindowOf(id), WideFromUtf8(text.name).c_str());
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, WindowOf(id), OBJID_WINDOW, CHILDID_SELF);
  }

  std::optional<TimerId> StartTimer(int intervalMs) override {
    const UINT_PTR id = nextTimerId_++;
    if (SetTimer(application_, id, static_cast<UINT>(intervalMs), nullptr) == 0) {
      return std::nullopt;
    }
    return id;
  }

  void StopTimer(TimerId timer) override { KillTimer(application_, timer); }

  // The box disables only its owner, the application's window; while it is open the program's
  // other windows take no input either.
  void ShowErrorBox(const std::string& caption, const std::string& text) override {
    std::vector<HWND> disabled;
    for (const auto& [window, description] : windows_) {
      if (IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        disabled.push_back(window);
      }
    }
    MessageBoxW(application_, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
                MB_ICONERROR | MB_OK);
    for (HWND window : disabled) EnableWindow(window, TRUE);
  }

  int ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }

  int PixelsPerInch() override {
    HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi;
  }

  int TextHeight(const TFont& font, int characterHeight) override {
    HDC screen = GetDC(nullptr);
    const LineFonts measured(font, characterHeight);
    HGDIOBJ previous = SelectObject(screen, measured.Own());
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
  }

  void RunLoop() override {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void Terminate() override { PostQuitMessage(0); }

 private:
  static WindowId IdOf(HWND window) { return reinterpret_cast<WindowId>(window); }
  static HWND WindowOf(WindowId id) { return reinterpret_cast<HWND>(id); }
  static RECT BoxOf(const TRect& b) { return {b.Left, b.Top, b.Left + b.Width, b.Top + b.Height}; }

  void Paint(HWND window, const WindowDescription& description) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH background = CreateSolidBrush(ColourOf(description.color));
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, background);
    DeleteObject(background);
    SetTextColor(dc, ColourOf(description.font.Color));
    SetBkMode(dc, TRANSPARENT);
    for (const LineDescription& line : description.lines) {
      fonts_->Draw(dc, WideFromUtf8(line.text), BoxOf(line.box));
    }
    EndPaint(window, &paint);
  }

  // Both kinds of window carry this backend, from their creation on.
  static Win32Backend* BackendOf(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }

  static LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Backend* self = BackendOf(window, message, lParam);
    if (self != nullptr && message == WM_TIMER) {
      self->events_->Tick(wParam);
      return 0;
    }
    if (self != nullptr && message == WM_CLOSE) {
      // The taskbar button's close ends the program as the slide does.
      std::vector<HWND> windows;
      for (const auto& [form, description] : self->windows_) windows.push_back(form);
      for (HWND form : windows) self->events_->CloseRequested(IdOf(form));
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Backend* self = BackendOf(window, message, lParam);
    // Before the window is recorded, and after it was destroyed, it has nothing to report.
    if (self == nullptr || !self->windows_.contains(window)) {
      return DefWindowProcW(window, message, wParam, lParam);
    }
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    switch (message) {
      case WM_PAINT:
        self->Paint(window, self->windows_.at(window));
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        SetCapture(window);
        self->events_->MouseDown(IdOf(window), x, y);
        return 0;
      case WM_LBUTTONUP:
        ReleaseCapture();
        self->events_->MouseUp(IdOf(window), x, y);
        return 0;
      case WM_CLOSE:
        self->events_->CloseRequested(IdOf(window));
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_ESCAPE || wParam == VK_RETURN) {
          self->events_->KeyDown(IdOf(window), wParam == VK_ESCAPE ? TKey::kEscape : TKey::kEnter);
          return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  SetLayeredWindowAttributesFn setLayeredAttributes_;
  FormEvents* events_ = nullptr;
  HWND application_ = nullptr;
  std::unique_ptr<LineFonts> fonts_;  // made with the first window, from its font
  std::map<HWND, WindowDescription> windows_;
  UINT_PTR nextTimerId_ = 1;
};

}  // namespace

std::unique_ptr<FormBackend> MakeWin32Backend() {
  return std::make_unique<Win32Backend>();
}
