// What a key exchange's server sends, as the record reader takes it: any bytes, in pieces of any
// size (the first byte says how many pieces), then the connection's end. The reader must not read
// past what it holds, loop, or hold more than the answer's limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "nts/ke_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  NtsKeReader reader;
  NtsKeReader::State state = NtsKeReader::State::kMore;
  for (std::size_t at = 1; at < size && state == NtsKeReader::State::kMore; at += piece) {
    state = reader.Take(data + at, std::min(piece, size - at));
  }
  if (state == NtsKeReader::State::kMore) state = reader.Closed();
  if (state == NtsKeReader::State::kDone) {
    const NtsKeAnswer& answer = reader.answer();
    if (answer.cookies.empty() || answer.cookies.size() > kNtsKeMaxCookies) std::abort();
    for (const Bytes& cookie : answer.cookies) {
      if (cookie.empty() || cookie.size() > kNtsKeMaxCookieBytes) std::abort();
    }
  }
  if (state == NtsKeReader::State::kFailed && reader.why().empty()) std::abort();
  return 0;
}
