#include "platform/win32/console_lines.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace {

class ParentConsole final : public ConsoleLines {
 public:
  void Shown(const std::string&) override {}
  void Said(const std::string& line) override {
    if (!looked_) Find();
    if (handle_ == nullptr) return;
    DWORD written = 0;
    if (console_) {
      // A console takes UTF-16 whatever its code page.
      const std::wstring wide = WideFromUtf8(line) + L"\r\n";
      WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
      const std::string bytes = line + "\r\n";
      WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
  }

 private:
  // Where the lines go, found at the first: a program without a window has no console of its
  // own, and one is attached only where there is something to say.
  void Find() {
    looked_ = true;
    HANDLE given = GetStdHandle(STD_ERROR_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE &&
        GetFileType(given) != FILE_TYPE_UNKNOWN) {
      handle_ = given;
    } else if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      handle_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
      if (handle_ == INVALID_HANDLE_VALUE) handle_ = nullptr;
    }
    DWORD mode = 0;
    console_ = handle_ != nullptr && GetConsoleMode(handle_, &mode);
  }

  bool looked_ = false;
  HANDLE handle_ = nullptr;
  bool console_ = false;
};

}  // namespace

ConsoleLines& ParentConsoleLines() {
  static ParentConsole console;
  return console;
}
