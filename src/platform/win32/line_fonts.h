#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "forms/backend.h"

// The fonts a window's lines are drawn in: the window's own font wherever it has a letter for
// each character of a line, and for a line it cannot show whole (a Japanese date under a German
// system, Korean names where the system's script is another), the first font that the system's
// font mapper gives for a script's character set and that has them all, as font linking would.
// Where no font has them, or the system cannot tell, the window's own.
class LineFonts {
 public:
  LineFonts(const TFont& font, int characterHeight);
  ~LineFonts();
  LineFonts(const LineFonts&) = delete;
  LineFonts& operator=(const LineFonts&) = delete;

  HFONT Own() const { return own_; }
  HFONT For(HDC dc, const std::wstring& text);

 private:
  HFONT Create(BYTE charset) const;

  TFont font_;
  int characterHeight_;
  HFONT own_;
  std::map<BYTE, HFONT> byCharset_;
};
