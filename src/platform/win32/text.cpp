/*
 * Converts text between UTF-8 and UTF-16 by measuring first and filling second, and words Windows'
 * error codes through the same conversion.
 */
#include "platform/win32/text.h"

#include "base/system_message.h"

std::wstring WideFromUtf8(const std::string& utf8) {
  // MultiByteToWideChar fails on a size of 0.
  if (utf8.empty()) return {};
  const auto size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // The length includes the terminating zero, so 1 means empty text and 0 a failure.
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();  // the terminating zero
  return utf8;
}

std::string SystemMessage(DWORD code) {
  wchar_t text[256] = {};
  // No arguments are passed, so inserts such as %1 must stay unexpanded.
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 255, nullptr);
  return TrimSystemMessage(Utf8FromWide(text));
}
