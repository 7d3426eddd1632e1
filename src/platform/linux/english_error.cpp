#include "platform/linux/english_error.h"

#include <locale.h>

#include <cstring>

std::string EnglishErrorText(int error) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  std::string text = c != nullptr ? strerror_l(error, c) : std::strerror(error);
  if (c != nullptr) freelocale(c);
  return text;
}
