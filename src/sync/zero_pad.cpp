/*
 * Left-pads a number's decimal text with zeros: -5 at width 4 gives "00-5".
 */
#include "sync/zero_pad.h"

std::string ZeroPad(std::int32_t value, std::uint8_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}
