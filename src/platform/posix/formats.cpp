#include <langinfo.h>
#include <locale.h>

#include "platform/posix/langinfo_formats.h"
#include "platform/posix/system.h"

FormatSettings PosixFormatSettings() {
  locale_t user = newlocale(LC_TIME_MASK, "", nullptr);
  if (user == nullptr) user = newlocale(LC_TIME_MASK, "C", nullptr);
  const FormatSettings settings = FormatsFromLanginfo({
      .dateFormat = nl_langinfo_l(D_FMT, user),
      .timeFormat = nl_langinfo_l(T_FMT, user),
      .timeFormatAmPm = nl_langinfo_l(T_FMT_AMPM, user),
      .am = nl_langinfo_l(AM_STR, user),
      .pm = nl_langinfo_l(PM_STR, user),
  });
  freelocale(user);
  return settings;
}
