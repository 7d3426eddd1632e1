#include "platform/win32/line_fonts.h"

#include <algorithm>
#include <vector>

#include "platform/win32/text.h"

namespace {

// Whether the font selected into dc has a letter for each character of text; nothing when the
// system cannot tell (a raster font).
bool ShowsWhole(HDC dc, const std::wstring& text) {
  std::vector<WORD> glyphs(text.size());
  if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
    return true;
  }
  return std::find(glyphs.begin(), glyphs.end(), 0xFFFF) == glyphs.end();
}

// The character set of the user's code page first, then those of the scripts the font mapper
// knows.
std::vector<BYTE> CharsetsToTry() {
  std::vector<BYTE> charsets;
  CHARSETINFO users{};
  UINT codePage = 0;
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t)) &&
      TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(codePage)), &users,
                           TCI_SRCCODEPAGE)) {
    charsets.push_back(static_cast<BYTE>(users.ciCharset));
  }
  for (const BYTE charset :
       {SHIFTJIS_CHARSET, HANGUL_CHARSET, GB2312_CHARSET, CHINESEBIG5_CHARSET, ARABIC_CHARSET,
        HEBREW_CHARSET, THAI_CHARSET, GREEK_CHARSET, RUSSIAN_CHARSET, EASTEUROPE_CHARSET,
        TURKISH_CHARSET, BALTIC_CHARSET, VIETNAMESE_CHARSET}) {
    charsets.push_back(charset);
  }
  return charsets;
}

}  // namespace

LineFonts::LineFonts(const TFont& font, int characterHeight)
    : font_(font), characterHeight_(characterHeight), own_(Create(DEFAULT_CHARSET)) {}

LineFonts::~LineFonts() {
  DeleteObject(own_);
  for (const auto& [charset, font] : byCharset_) DeleteObject(font);
}

// DEFAULT_CHARSET: the font mapper takes a face of the system's script where the named one has
// none of its letters.
HFONT LineFonts::Create(BYTE charset) const {
  return CreateFontW(-characterHeight_, 0, 0, 0, font_.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                     FALSE, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, WideFromUtf8(font_.Name).c_str());
}

HFONT LineFonts::For(HDC dc, const std::wstring& text) {
  const HGDIOBJ previous = SelectObject(dc, own_);
  HFONT chosen = own_;
  if (!ShowsWhole(dc, text)) {
    for (const BYTE charset : CharsetsToTry()) {
      auto [entry, made] = byCharset_.try_emplace(charset, nullptr);
      if (made) entry->second = Create(charset);
      SelectObject(dc, entry->second);
      if (ShowsWhole(dc, text)) {
        chosen = entry->second;
        break;
      }
    }
  }
  SelectObject(dc, previous);
  return chosen;
}
