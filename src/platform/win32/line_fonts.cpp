#include "platform/win32/line_fonts.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/win32/text.h"

namespace {

// The character set of the code page first, then those of the scripts the font mapper knows.
std::vector<BYTE> CharsetsToTry(UINT codePage) {
  std::vector<BYTE> charsets;
  CHARSETINFO users{};
  if (codePage != 0 &&
      TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(codePage)), &users,
                           TCI_SRCCODEPAGE)) {
    charsets.push_back(static_cast<BYTE>(users.ciCharset));
  }
  for (const BYTE charset :
       {SHIFTJIS_CHARSET, HANGUL_CHARSET, GB2312_CHARSET, CHINESEBIG5_CHARSET, ARABIC_CHARSET,
        HEBREW_CHARSET, THAI_CHARSET, GREEK_CHARSET, RUSSIAN_CHARSET, EASTEUROPE_CHARSET,
        TURKISH_CHARSET, BALTIC_CHARSET, VIETNAMESE_CHARSET}) {
    if (std::find(charsets.begin(), charsets.end(), charset) == charsets.end()) {
      charsets.push_back(charset);
    }
  }
  return charsets;
}

}  // namespace

bool ShowsWhole(HDC dc, const std::wstring& text) {
  std::vector<WORD> glyphs(text.size());
  if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
    return true;
  }
  // The mark of a missing glyph; 0 is a font's own glyph for what it lacks, and no mark.
  return std::find(glyphs.begin(), glyphs.end(), 0xFFFF) == glyphs.end();
}

UINT UsersAnsiCodePage() {
  UINT codePage = 0;
  if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                      reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(wchar_t))) {
    return 0;
  }
  return codePage;
}

LineFonts::LineFonts(const TFont& font, int characterHeight, UINT codePage, GlyphCheck showsWhole)
    : font_(font),
      characterHeight_(characterHeight),
      showsWhole_(std::move(showsWhole)),
      charsets_(CharsetsToTry(codePage)),
      own_(Create(DEFAULT_CHARSET)) {}

LineFonts::~LineFonts() {
  DeleteObject(own_);
  for (const auto& [charset, font] : byCharset_) DeleteObject(font);
}

// DEFAULT_CHARSET: the font mapper takes a face of the system's script where the named one has
// none of its letters. Any other: a face that holds that script's letters.
HFONT LineFonts::Create(BYTE charset) const {
  return CreateFontW(-characterHeight_, 0, 0, 0, font_.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                     FALSE, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, WideFromUtf8(font_.Name).c_str());
}

HFONT LineFonts::For(HDC dc, const std::wstring& text) {
  const HGDIOBJ previous = SelectObject(dc, own_);
  HFONT chosen = own_;
  if (!showsWhole_(dc, text)) {
    for (const BYTE charset : charsets_) {
      auto [entry, made] = byCharset_.try_emplace(charset, nullptr);
      if (made) entry->second = Create(charset);
      SelectObject(dc, entry->second);
      if (showsWhole_(dc, text)) {
        chosen = entry->second;
        break;
      }
    }
  }
  SelectObject(dc, previous);
  return chosen;
}

void LineFonts::Draw(HDC dc, const std::wstring& text, RECT box) {
  const HGDIOBJ previous = SelectObject(dc, For(dc, text));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, previous);
}
