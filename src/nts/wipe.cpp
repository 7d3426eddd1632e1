#include "nts/wipe.h"

void Wipe(std::span<std::uint8_t> bytes) {
  // Through a volatile pointer: stores to memory about to be freed are otherwise left out.
  volatile std::uint8_t* at = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) at[i] = 0;
}
