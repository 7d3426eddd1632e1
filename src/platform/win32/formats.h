#pragma once

#include "base/formats.h"

// The user's locale (LOCALE_USER_DEFAULT), as an LCID.
inline constexpr unsigned long kUsersLocale = 0x0400;
// A locale's short date pattern, separators, leading zero, 12-hour clock and its texts, names of
// days and months; and the system's date formatter for it, which writes dates in the calendar of
// the locale's user.
FormatSettings WindowsFormatSettings(unsigned long locale = kUsersLocale);
