#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "forms/backend.h"

// Whether the font selected into dc has a glyph for each character of text; true where the system
// cannot tell (a raster font).
bool ShowsWhole(HDC dc, const std::wstring& text);
// The ANSI code page of the user's locale; 0 where the system cannot tell.
UINT UsersAnsiCodePage();

// The fonts a window's lines are drawn in: the window's own font wherever it has a glyph for each
// character of a line, and for a line it cannot show whole (a Japanese date under a German system,
// Korean names where the system's script is another), the first font that the system's font
// mapper gives for a script's character set and that has them all, as font linking would: the
// user's script first, then the others. Where no font has them, the window's own.
class LineFonts {
 public:
  using GlyphCheck = std::function<bool(HDC dc, const std::wstring& text)>;

  // codePage: the user's, whose script is tried first; showsWhole: the system's check unless a
  // test gives its own.
  LineFonts(const TFont& font, int characterHeight, UINT codePage = UsersAnsiCodePage(),
            GlyphCheck showsWhole = ShowsWhole);
  ~LineFonts();
  LineFonts(const LineFonts&) = delete;
  LineFonts& operator=(const LineFonts&) = delete;

  HFONT Own() const { return own_; }
  // The font that shows text whole, as the fonts are tried in dc.
  HFONT For(HDC dc, const std::wstring& text);
  // text in one row, centred in box and cut off at both its edges, in the font that shows it.
  void Draw(HDC dc, const std::wstring& text, RECT box);

 private:
  HFONT Create(BYTE charset) const;

  TFont font_;
  int characterHeight_;
  GlyphCheck showsWhole_;
  std::vector<BYTE> charsets_;  // in the order they are tried
  HFONT own_;
  std::map<BYTE, HFONT> byCharset_;
};
