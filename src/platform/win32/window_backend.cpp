#include "platform/win32/window_backend.h"

#include <windows.h>

#include <map>
#include <vector>

#include "platform/forms/forms.h"
#include "platform/win32/text.h"

namespace {

constexpr const char* kApplicationClass = "ChronavoApplication";
constexpr const char* kFormClass = "ChronavoForm";

COLORREF ColourOf(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

HFONT FontOf(const TFont& font, int characterHeight) {
  return CreateFontA(-characterHeight, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.Name.c_str());
}

using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// Looked up by name once: where the system has none, windows stay opaque.
SetLayeredWindowAttributesFn FindSetLayeredWindowAttributes() {
  HMODULE user32 = GetModuleHandleA("User32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<SetLayeredWindowAttributesFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
}

class Win32Backend final : public FormBackend {
 public:
  Win32Backend() : setLayeredAttributes_(FindSetLayeredWindowAttributes()) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HICON icon = LoadIconA(instance, "MAINICON");

    WNDCLASSA application{};
    application.lpfnWndProc = &Win32Backend::ApplicationProc;
    application.hInstance = instance;
    application.hIcon = icon;
    application.lpszClassName = kApplicationClass;
    RegisterClassA(&application);

    WNDCLASSA form{};
    form.style = CS_DBLCLKS;
    form.lpfnWndProc = &Win32Backend::FormProc;
    form.hInstance = instance;
    form.hIcon = icon;
    form.hCursor = LoadCursor(nullptr, IDC_ARROW);
    form.lpszClassName = kFormClass;
    RegisterClassA(&form);

    // Zero-sized and off to the side: it exists for its taskbar button, its title and as the
    // owner of the other windows and of the error box.
    application_ = CreateWindowExA(
        0, kApplicationClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
        nullptr, instance, this);
  }

  ~Win32Backend() override {
    DestroyWindow(application_);
    if (font_ != nullptr) DeleteObject(font_);
  }

  void SetApplicationTitle(const std::string& title) override {
    title_ = AnsiFromUtf8(title);
    SetWindowTextA(application_, title_.c_str());
  }

  void CreateFormWindow(TForm& form) override {
    if (font_ == nullptr) font_ = FontOf(form.Font, -form.Font.Height);
    const DWORD layered = setLayeredAttributes_ != nullptr ? WS_EX_LAYERED : 0;
    HWND window = CreateWindowExA(layered | WS_EX_TOPMOST, kFormClass, title_.c_str(), WS_POPUP,
                                  form.Left(), form.Top(), form.Width(), form.Height(),
                                  application_, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));
    windows_[&form] = window;
    ApplyOpacity(form);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  void ShowFormWindow(TForm& form) override {
    // The taskbar button belongs to the application window; it shows while a window is shown.
    ::ShowWindow(application_, SW_SHOWNOACTIVATE);
    ::ShowWindow(windows_.at(&form), SW_SHOWNORMAL);
    UpdateWindow(windows_.at(&form));
  }

  void DestroyFormWindow(TForm& form) override {
    const auto found = windows_.find(&form);
    // The messages that the destruction itself sends find no form on the window.
    SetWindowLongPtrA(found->second, GWLP_USERDATA, 0);
    DestroyWindow(found->second);
    windows_.erase(found);
  }

  void MoveFormWindow(TForm& form) override {
    SetWindowPos(windows_.at(&form), nullptr, form.Left(), form.Top(), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void ApplyOpacity(TForm& form) override {
    if (setLayeredAttributes_ != nullptr) {
      setLayeredAttributes_(windows_.at(&form), 0, form.AlphaBlendValue(), LWA_ALPHA);
    }
  }

  void LabelTextChanged(TLabel& label) override {
    for (auto& [form, window] : windows_) {
      for (TLabel* line : form->Labels()) {
        if (line != &label) continue;
        const RECT box = BoxOf(label);
        InvalidateRect(window, &box, TRUE);
      }
    }
  }

  bool StartTimer(TTimer& timer) override {
    const UINT_PTR id = nextTimerId_++;
    if (SetTimer(application_, id, static_cast<UINT>(timer.Interval), nullptr) == 0) return false;
    timers_[id] = &timer;
    return true;
  }

  void StopTimer(TTimer& timer) override {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second != &timer) continue;
      KillTimer(application_, it->first);
      timers_.erase(it);
      return;
    }
  }

  // The box disables only its owner, the application's window; while it is open the program's
  // other windows take no input either.
  void ShowErrorBox(const std::string& caption, const std::string& text) override {
    std::vector<HWND> disabled;
    for (const auto& [form, window] : windows_) {
      if (IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        disabled.push_back(window);
      }
    }
    MessageBoxA(application_, AnsiFromUtf8(text).c_str(), AnsiFromUtf8(caption).c_str(),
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

  int TextHeight(const TForm& form, int fontHeight) override {
    HDC screen = GetDC(nullptr);
    HFONT font = FontOf(form.Font, fontHeight);
    HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(screen, &metrics);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
  }

  void RunLoop() override {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  void Terminate() override { PostQuitMessage(0); }

 private:
  static RECT BoxOf(const TLabel& label) {
    const TRect& b = label.Bounds;
    return {b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
  }

  void Paint(HWND window, TForm& form) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH background = CreateSolidBrush(ColourOf(form.Color));
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, background);
    DeleteObject(background);
    HGDIOBJ previous = SelectObject(dc, font_);
    SetTextColor(dc, ColourOf(form.Font.Color));
    SetBkMode(dc, TRANSPARENT);
    for (const TLabel* label : form.Labels()) {
      RECT box = BoxOf(*label);
      const std::string text = AnsiFromUtf8(label->Caption());
      // One row, centred, cut off at both edges of the box.
      DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box,
                DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, previous);
    EndPaint(window, &paint);
  }

  static LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_TIMER) {
      if (const auto timer = self->timers_.find(wParam); timer != self->timers_.end()) {
        TTimer* const ticking = timer->second;
        self->Dispatch([ticking] { ticking->Tick(); });
      }
      return 0;
    }
    if (self != nullptr && message == WM_CLOSE) {
      // The taskbar button's close ends the program as the slide does.
      for (auto& [form, handle] : self->windows_) self->Dispatch([form = form] { form->Close(); });
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    auto& self = static_cast<Win32Backend&>(form->Backend());
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    switch (message) {
      case WM_PAINT:
        self.Paint(window, *form);
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        SetCapture(window);
        self.Dispatch([=] { form->MouseDown(x, y); });
        return 0;
      case WM_LBUTTONUP:
        ReleaseCapture();
        self.Dispatch([=] { form->MouseUp(x, y); });
        return 0;
      case WM_CLOSE:
        self.Dispatch([=] { form->Close(); });
        return 0;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  }

  SetLayeredWindowAttributesFn setLayeredAttributes_;
  HWND application_ = nullptr;
  HFONT font_ = nullptr;
  std::string title_;
  std::map<TForm*, HWND> windows_;
  std::map<UINT_PTR, TTimer*> timers_;
  UINT_PTR nextTimerId_ = 1;
};

}  // namespace

std::unique_ptr<FormBackend> MakeWin32Backend() {
  return std::make_unique<Win32Backend>();
}
