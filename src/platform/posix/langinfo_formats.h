#pragma once

#include <string>
#include <string_view>

#include "platform/system/formats.h"

// What the C library's LC_TIME locale says, as strftime formats and texts.
struct LanginfoTexts {
  std::string_view dateFormat;      // D_FMT, for instance "%d.%m.%Y"
  std::string_view timeFormat;      // T_FMT, for instance "%T" or "%r"
  std::string_view timeFormatAmPm;  // T_FMT_AMPM, what "%r" stands for
  std::string_view am;              // AM_STR, may be empty
  std::string_view pm;              // PM_STR
};

FormatSettings FormatsFromLanginfo(const LanginfoTexts& texts);
