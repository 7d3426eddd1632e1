/*
 * Queries the LC_TIME texts of the locale named by the user's environment, falling back to "C",
 * and converts them to UTF-8 where needed. It works on a locale object of its own, so the
 * program's global locale stays as it is.
 */
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <memory>

#include "platform/posix/langinfo_formats.h"
#include "platform/posix/system.h"

namespace {

struct LocaleFreer {
  void operator()(locale_t locale) const { freelocale(locale); }
};

// The locale's texts in UTF-8, whatever character set the locale keeps them in (ISO-8859-1, say,
// for de_DE without ".UTF-8"). UTF-8 and plain ASCII (the C locale's) need no converting.
class Utf8Texts {
 public:
  explicit Utf8Texts(locale_t locale) : locale_(locale) {
    // Asks for the character set of LC_TIME itself: only that category is loaded, so the general
    // CODESET would describe the C locale.
    const char* codeset = nl_langinfo_l(_NL_TIME_CODESET, locale);
    if (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "ANSI_X3.4-1968") != 0) {
      // A failed iconv_open returns the value of kNoConverter; the texts are then passed on as
      // they stand and the destructor closes nothing.
      converter_ = iconv_open("UTF-8", codeset);
    }
  }
  ~Utf8Texts() {
    if (converter_ != kNoConverter) iconv_close(converter_);
  }
  // A copy would close the same converter a second time.
  Utf8Texts(const Utf8Texts&) = delete;
  Utf8Texts& operator=(const Utf8Texts&) = delete;

  std::string operator()(nl_item item) const {
    const char* text = nl_langinfo_l(item, locale_);
    if (converter_ == kNoConverter) return text;
    // A UTF-8 character takes at most four bytes. "März" in ISO-8859-1 has 4 bytes, so out gets
    // 16; 5 are used, room ends at 11 and out is cut to 5.
    std::string in = text, out(4 * in.size(), '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    // Puts the converter back in its initial state, so nothing of an earlier text, even a failed
    // one, affects this one.
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter_, &from, &left, &to, &room) == static_cast<std::size_t>(-1)) return {};
    out.resize(out.size() - room);
    return out;
  }

 private:
  static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
  locale_t locale_;
  iconv_t converter_ = kNoConverter;
};

}  // namespace

FormatSettings PosixFormatSettings() {
  locale_t user = newlocale(LC_TIME_MASK, "", nullptr);
  if (user == nullptr) user = newlocale(LC_TIME_MASK, "C", nullptr);
  // Declared before text, so the locale is freed only after text, which uses it, is gone.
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
