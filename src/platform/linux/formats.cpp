#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/linux/formats.h"
#include "platform/linux/langinfo_formats.h"

namespace {

struct LocaleFreer {
  void operator()(locale_t locale) const { freelocale(locale); }
};

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The locale's texts in UTF-8, whatever character set the locale keeps them in (ISO-8859-1, say,
// for de_DE without ".UTF-8"). UTF-8 and plain ASCII (the C locale's) need no converting. A text
// that cannot be converted (no converter for the character set, or bytes it does not take) is
// taken as it stands where it is ASCII, and otherwise as the C locale's text for the same item:
// English names, never broken characters.
class Utf8Texts {
 public:
  explicit Utf8Texts(locale_t locale) : locale_(locale) {
    const char* codeset = nl_langinfo_l(_NL_TIME_CODESET, locale);
    if (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "ANSI_X3.4-1968") != 0) {
      converting_ = true;
      converter_ = iconv_open("UTF-8", codeset);
      c_ = newlocale(LC_TIME_MASK, "C", nullptr);
    }
  }
  ~Utf8Texts() {
    if (converter_ != kNoConverter) iconv_close(converter_);
    if (c_ != nullptr) freelocale(c_);
  }
  Utf8Texts(const Utf8Texts&) = delete;
  Utf8Texts& operator=(const Utf8Texts&) = delete;

  std::string operator()(nl_item item) const {
    const char* text = nl_langinfo_l(item, locale_);
    if (!converting_) return text;
    if (std::optional<std::string> converted = Converted(text)) return *converted;
    if (IsAscii(text)) return text;
    return c_ != nullptr ? nl_langinfo_l(item, c_) : "";
  }

 private:
  static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

  // Each text from the converter's initial state to its end, and the end written out: a
  // character set that keeps state (TSCII) holds a character back until it is told the text is
  // over.
  std::optional<std::string> Converted(const char* text) const {
    if (converter_ == kNoConverter) return std::nullopt;
    std::string in = text, out(4 * in.size() + 16, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    constexpr auto kFailed = static_cast<std::size_t>(-1);
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter_, &from, &left, &to, &room) == kFailed ||
        iconv(converter_, nullptr, nullptr, &to, &room) == kFailed) {
      return std::nullopt;
    }
    out.resize(out.size() - room);
    return out;
  }

  locale_t locale_;
  bool converting_ = false;
  iconv_t converter_ = kNoConverter;
  locale_t c_ = nullptr;  // where no text of the locale can be had
};

// The locale the environment names for LC_TIME, as the C library reads it: LC_ALL, else LC_TIME,
// else LANG. The C library's own locale by any of its names (C, POSIX, C.UTF-8) has the same
// texts for dates and times, and is read from the library itself, not from the locale files, which
// would cost a run their mapping.
locale_t UserTimeLocale() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
  }
  const std::string_view named = name != nullptr ? name : "";
  const bool libraries =
      named.empty() || named == "C" || named == "POSIX" || named == "C.UTF-8" || named == "C.utf8";
  return newlocale(LC_TIME_MASK, libraries ? "C" : "", nullptr);
}

}  // namespace

FormatSettings PosixFormatSettings() {
  locale_t user = UserTimeLocale();
  if (user == nullptr) user = newlocale(LC_TIME_MASK, "C", nullptr);
  const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFreer> owner(user);
  const Utf8Texts text(user);
  LanginfoTexts texts{.dateFormat = text(D_FMT),
                      .timeFormat = text(T_FMT),
                      .timeFormatAmPm = text(T_FMT_AMPM),
                      .am = text(AM_STR),
                      .pm = text(PM_STR)};
  for (int day = 0; day < 7; ++day) {
    texts.shortDayNames[day] = text(ABDAY_1 + day);
    texts.longDayNames[day] = text(DAY_1 + day);
  }
  for (int month = 0; month < 12; ++month) {
    texts.shortMonthNames[month] = text(ABMON_1 + month);
    texts.longMonthNames[month] = text(MON_1 + month);
  }
  return FormatsFromLanginfo(texts);
}
