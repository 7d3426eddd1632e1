/*
 * Strips the tail byte by byte: "Denied. \r\n" becomes "Denied", "..." becomes empty.
 */
#include "base/system_message.h"

std::string TrimSystemMessage(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.') break;
    text.pop_back();
  }
  return text;
}
