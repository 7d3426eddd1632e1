/*
 * Writes the client's key exchange request and parses the server's answer as it arrives. Take
 * appends each piece to pending_, cuts off the whole records and hands them to Record, whose
 * result becomes the reader's state; a partial record waits in pending_ for the next call. Record
 * checks each body and collects what it gives in answer_, and End of Message succeeds only once a
 * protocol, an algorithm and a cookie have come. After success or failure, Take and Closed just
 * return the state.
 */
#include "nts/ke_records.h"

#include <utility>

#include "nts/wipe.h"

namespace {

// Record types (RFC 8915, section 4.1) and the critical bit, the type's top bit.
enum RecordType : std::uint16_t {
  kEndOfMessage = 0,
  kNextProtocol = 1,
  kError = 2,
  kWarning = 3,
  kAead = 4,
  kNewCookie = 5,
  kServer = 6,
  kPort = 7,
};
constexpr std::uint16_t kCritical = 0x8000;
constexpr std::size_t kHeaderBytes = 4;

void PutU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Does no bounds check: the caller must know that at + 1 lies inside bytes.
std::uint16_t U16At(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Each value takes two bytes, so the body length is twice the count: Next Protocol with the value
// 0 goes out as 80 01 00 02 00 00, and an empty list gives a bare header.
void PutRecord(Bytes& out, std::uint16_t type, const std::vector<std::uint16_t>& values) {
  PutU16(out, kCritical | type);
  PutU16(out, static_cast<std::uint16_t>(values.size() * 2));
  for (const std::uint16_t value : values) PutU16(out, value);
}

// The codes of Error records (section 4.1.3).
std::string ErrorName(std::uint16_t code) {
  switch (code) {
    case 0:
      return "Unrecognized Critical Record";
    case 1:
      return "Bad Request";
    case 2:
      return "Internal Server Error";
    default:
      return "code " + std::to_string(code);
  }
}

std::string TooLong() {
  return "the server's answer is longer than " + std::to_string(kNtsKeMaxAnswerBytes) + " bytes";
}

}  // namespace

// Five bytes: 00 00 00 0F, then 00 or 01 for the direction. The two directions' contexts must
// differ, or both would export the same key.
Bytes NtsExporterContext(bool serverToClient) {
  Bytes context;
  PutU16(context, kNtpv4Protocol);
  PutU16(context, kAeadAesSivCmac256);
  context.push_back(serverToClient ? 1 : 0);
  return context;
}

Bytes NtsKeRequest() {
  Bytes request;
  PutRecord(request, kNextProtocol, {kNtpv4Protocol});
  PutRecord(request, kAead, {kAeadAesSivCmac256});
  PutRecord(request, kEndOfMessage, {});
  return request;
}

NtsKeReader::~NtsKeReader() {
  Wipe(pending_);
}

NtsKeReader::State NtsKeReader::Take(const std::uint8_t* bytes, std::size_t size) {
  if (state_ != State::kMore) return state_;
  // taken_ never passes the limit, so this subtraction cannot wrap, whereas taken_ + size could
  // for a huge size.
  if (size > kNtsKeMaxAnswerBytes - taken_) return Fail(TooLong());
  taken_ += size;
  pending_.insert(pending_.end(), bytes, bytes + size);
  std::size_t at = 0;
  while (state_ == State::kMore && pending_.size() - at >= kHeaderBytes) {
    const std::size_t length = U16At(pending_, at + 2);
    // A record that cannot fit fails as its header comes, before its body is waited for.
    const std::size_t startsAt = taken_ - (pending_.size() - at);
    // startsAt is the record's offset in the whole answer, not in pending_: with 100 bytes taken,
    // 30 pending and at = 10, it is 80. A record that ends exactly at the limit still passes.
    if (startsAt + kHeaderBytes + length > kNtsKeMaxAnswerBytes) return Fail(TooLong());
    // The body is not all here yet: at stays on this record's header, so the next call reads it
    // again from there.
    if (pending_.size() - at - kHeaderBytes < length) break;
    const std::uint16_t typeField = U16At(pending_, at);
    const Bytes body(pending_.begin() + static_cast<std::ptrdiff_t>(at + kHeaderBytes),
                     pending_.begin() + static_cast<std::ptrdiff_t>(at + kHeaderBytes + length));
    at += kHeaderBytes + length;
    // Where Record fails, Fail has already set state_ to the same kFailed that is assigned here,
    // and the loop ends.
    state_ = Record(typeField & ~kCritical, (typeField & kCritical) != 0, body);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  // The loop stops at End of Message, so what is left came in the same piece behind it. Bytes
  // passed in a later call are not looked at.
  if (state_ == State::kDone && !pending_.empty())
    return Fail("the server sent more after its end");
  return state_;
}

NtsKeReader::State NtsKeReader::Closed() {
  if (state_ == State::kMore)
    return Fail("the server closed the connection before its answer's end");
  return state_;
}

NtsKeReader::State NtsKeReader::Fail(std::string why) {
  why_ = std::move(why);
  state_ = State::kFailed;
  return state_;
}

NtsKeReader::State NtsKeReader::Record(std::uint16_t type, bool critical, const Bytes& body) {
  const bool evenBody = body.size() % 2 == 0;
  switch (type) {
    // The other records may come in any order; what must be there is checked only here.
    case kEndOfMessage:
      if (!sawProtocol_) return Fail("the server named no protocol");
      if (!sawAead_) return Fail("the server named no algorithm");
      if (answer_.cookies.empty()) return Fail("the server sent no cookie");
      return State::kDone;
    case kNextProtocol:
      if (sawProtocol_ || !evenBody) return Fail("the server's protocol record is malformed");
      // Exactly one protocol is accepted. An empty body or a list of two is even and so gets past
      // the check above, but fails here.
      if (body.size() != 2 || U16At(body, 0) != kNtpv4Protocol) {
        return Fail("the server offered no protocol that this program speaks");
      }
      sawProtocol_ = true;
      return State::kMore;
    case kError:
      if (body.size() != 2) return Fail("the server reported an error");
      return Fail("the server reported an error (" + ErrorName(U16At(body, 0)) + ")");
    case kWarning:
      // No warning is defined: one that cannot be understood ends the exchange.
      return Fail(body.size() == 2 ? "the server sent warning " + std::to_string(U16At(body, 0))
                                   : std::string("the server sent a warning"));
    case kAead:
      if (sawAead_ || !evenBody) return Fail("the server's algorithm record is malformed");
      if (body.size() != 2 || U16At(body, 0) != kAeadAesSivCmac256) {
        return Fail("the server chose an algorithm that was not offered");
      }
      sawAead_ = true;
      return State::kMore;
    case kNewCookie:
      if (body.empty()) return Fail("the server sent an empty cookie");
      if (body.size() > kNtsKeMaxCookieBytes) {
        return Fail("the server sent a cookie of " + std::to_string(body.size()) +
                    " bytes, longer than " + std::to_string(kNtsKeMaxCookieBytes));
      }
      // Tested before the cookie is added, so the eighth is kept and the ninth fails.
      if (answer_.cookies.size() == kNtsKeMaxCookies) {
        return Fail("the server sent more than " + std::to_string(kNtsKeMaxCookies) + " cookies");
      }
      answer_.cookies.push_back(body);
      return State::kMore;
    case kServer:
      if (body.empty()) return Fail("the server's server record is empty");
      for (const std::uint8_t byte : body) {
        // Only visible ASCII passes: spaces, control characters and bytes above 0x7E are refused,
        // so the name can be used as text.
        if (byte < 0x21 || byte > 0x7E) return Fail("the server's server record is not a name");
      }
      answer_.server = std::string(body.begin(), body.end());
      return State::kMore;
    case kPort:
      if (body.size() != 2) return Fail("the server's port record is malformed");
      answer_.port = U16At(body, 0);
      return State::kMore;
    default:
      // The critical bit matters only for types not handled above: without it an unknown record is
      // skipped, with it the exchange fails.
      if (critical)
        return Fail("the server sent a critical record of unknown type " + std::to_string(type));
      return State::kMore;
  }
}
