#pragma once

#include <windows.h>

#include <string>

// The core keeps its texts in UTF-8; Windows takes and gives UTF-16 through its W functions. The
// texts are turned over once, here at the edge, and never through the ANSI code page, which
// loses whatever it cannot hold.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const wchar_t* wide);

// The system's message for an error code, at most 255 characters, without trailing blanks,
// control characters and full stops; in UTF-8.
std::string SystemMessage(DWORD code);
