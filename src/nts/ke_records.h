#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nts/aes_siv.h"

// The NTS key exchange's records (RFC 8915, section 4): each a critical bit and a 15-bit type,
// a 16-bit body length, then the body, all big-endian, over TLS 1.3.

// NTS-KE's ALPN name, and the TLS exporter's label and context for the keys of NTPv4 with
// AEAD_AES_SIV_CMAC_256: the protocol (0), the algorithm (15), then 0 for the client's key, 1
// for the server's.
inline constexpr const char* kNtsKeAlpn = "ntske/1";
inline constexpr const char* kNtsExporterLabel = "EXPORTER-network-time-security";
inline constexpr std::uint16_t kNtsKePort = 4460;
inline constexpr std::uint16_t kNtpv4Protocol = 0;
inline constexpr std::uint16_t kAeadAesSivCmac256 = 15;
Bytes NtsExporterContext(bool serverToClient);

// The client's whole request: Next Protocol (NTPv4), AEAD (AES-SIV-CMAC-256), End of Message,
// each critical.
Bytes NtsKeRequest();

// What a client takes of an answer, as the strictest peer does: a message beyond these sizes, or
// more cookies, is no answer a client can use (RFC 8915 keeps a server's cookies far smaller).
inline constexpr std::size_t kNtsKeMaxAnswerBytes = 16384;
inline constexpr std::size_t kNtsKeMaxCookies = 8;
inline constexpr std::size_t kNtsKeMaxCookieBytes = 256;

// What a complete answer gave: the cookies (one to kNtsKeMaxCookies) and where to ask, where it
// said.
struct NtsKeAnswer {
  std::vector<Bytes> cookies;
  std::optional<std::string> server;
  std::optional<std::uint16_t> port;
};

// Reads the server's records as they come, in pieces of any size, holding no more than one
// record's bytes and the answer's: what a server sends past the limits fails at once.
class NtsKeReader {
 public:
  enum class State { kMore, kDone, kFailed };

  NtsKeReader() = default;
  NtsKeReader(const NtsKeReader&) = delete;
  NtsKeReader& operator=(const NtsKeReader&) = delete;
  ~NtsKeReader();  // wipes what it holds of the cookies

  // Takes the next bytes; once done or failed, takes no more.
  State Take(const std::uint8_t* bytes, std::size_t size);
  // The connection closed: failed, unless the answer was complete.
  State Closed();

  State state() const { return state_; }
  const NtsKeAnswer& answer() const { return answer_; }
  // The answer, moved out: the reader keeps no copy of its cookies.
  NtsKeAnswer TakeAnswer() { return std::move(answer_); }
  // Why it failed, in the program's words: "the server reported an error (Bad Request)".
  const std::string& why() const { return why_; }

 private:
  State Record(std::uint16_t type, bool critical, const Bytes& body);
  State Fail(std::string why);

  Bytes pending_;
  std::size_t taken_ = 0;  // bytes of the answer so far
  State state_ = State::kMore;
  bool sawProtocol_ = false, sawAead_ = false;
  NtsKeAnswer answer_;
  std::string why_;
};
