#pragma once

#include <windows.h>

#include <string>

// The core keeps its texts in UTF-8; the A functions of Windows take the ANSI code page
// (1252 on German and English systems).
std::string AnsiFromUtf8(const std::string& utf8);
std::string Utf8FromAnsi(const std::string& ansi);

// The system's message for an error code, at most 255 characters, without trailing blanks,
// control characters and full stops; in UTF-8.
std::string SystemMessage(DWORD code);
