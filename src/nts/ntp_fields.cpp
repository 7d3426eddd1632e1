/*
 * Builds the NTS fields of an NTP request and judges those of the reply. NtsRequest appends the
 * identifier and the cookie to the header, seals everything so far together with the nonce, then
 * appends the result as the authenticator. CheckNtsReply splits the reply with FieldsOf, looks for
 * the request's identifier and lets the first authenticator decide, verified over the bytes before
 * it. A NAK counts only where no authenticator verified.
 */
#include "nts/ntp_fields.h"

#include <algorithm>
#include <optional>

namespace {

enum FieldType : std::uint16_t {
  kUniqueIdentifier = 0x0104,
  kNtsCookie = 0x0204,
  kAuthenticator = 0x0404,
};
constexpr std::size_t kNtpHeaderBytes = 48;
constexpr std::size_t kFieldHeaderBytes = 4;

// Rounds up to a multiple of four: 0 stays 0, 5 becomes 8, 32 stays 32.
std::size_t Padded(std::size_t size) {
  return (size + 3) / 4 * 4;
}

void PutU16(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

std::size_t U16At(ByteView bytes, std::size_t at) {
  return static_cast<std::size_t>(bytes[at] << 8 | bytes[at + 1]);
}

void PutPadded(Bytes& out, ByteView bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
  // The padding follows from the body's own length, not from where it lands in out.
  out.resize(out.size() + Padded(bytes.size()) - bytes.size(), 0);
}

void PutField(Bytes& out, std::uint16_t type, ByteView body) {
  PutU16(out, type);
  // The length counts the header and the padding: a 32-byte identifier gives 36.
  PutU16(out, kFieldHeaderBytes + Padded(body.size()));
  PutPadded(out, body);
}

struct Field {
  std::size_t offset;  // of the field's header in the packet
  std::uint16_t type;
  ByteView body;
};

// The fields after the header, which must fill the packet exactly; nothing where they do not.
std::optional<std::vector<Field>> FieldsOf(ByteView packet) {
  std::vector<Field> fields;
  // A packet of 48 bytes or fewer gives an empty list, not a malformed one.
  std::size_t at = kNtpHeaderBytes;
  while (at < packet.size()) {
    if (packet.size() - at < kFieldHeaderBytes) return std::nullopt;
    const std::size_t length = U16At(packet, at + 2);
    // A length below 4 could not cover its own header, and a length of 0 would keep the loop on
    // the same field for ever.
    if (length < kFieldHeaderBytes || length % 4 != 0 || length > packet.size() - at) {
      return std::nullopt;
    }
    fields.push_back({at, static_cast<std::uint16_t>(U16At(packet, at)),
                      packet.subspan(at + kFieldHeaderBytes, length - kFieldHeaderBytes)});
    at += length;
  }
  return fields;
}

// A field's body still includes its padding, so an identifier matches only if its size is a
// multiple of four.
bool Holds(ByteView body, ByteView uniqueId) {
  return body.size() == uniqueId.size() && std::equal(body.begin(), body.end(), uniqueId.begin());
}

}  // namespace

Bytes NtsRequest(Aes128& aes, const SivKey& clientKey, ByteView header, ByteView uniqueId,
                 ByteView cookie, ByteView nonce) {
  Bytes packet(header.begin(), header.end());
  PutField(packet, kUniqueIdentifier, uniqueId);
  PutField(packet, kNtsCookie, cookie);
  // The view points into packet's storage, so sealing must come before the PutField below, which
  // may move it.
  const ByteView strings[] = {packet, nonce};
  const Bytes sealed = SivSeal(aes, clientKey, strings, {});
  Bytes body;
  PutU16(body, nonce.size());
  PutU16(body, sealed.size());
  PutPadded(body, nonce);
  PutPadded(body, sealed);
  PutField(packet, kAuthenticator, body);
  return packet;
}

NtsReplyCheck CheckNtsReply(Aes128& aes, const SivKey& serverKey, ByteView packet,
                            ByteView uniqueId, bool nak) {
  const auto fields = FieldsOf(packet);
  if (!fields) return {NtsReplyCheck::kNotAuthentic, "its extension fields were malformed"};
  bool identified = false;
  for (const Field& field : *fields) {
    if (field.type == kUniqueIdentifier && Holds(field.body, uniqueId)) identified = true;
    if (field.type != kAuthenticator) continue;
    if (!identified) break;  // the identifier must come first, under the authenticator
    // Nonce length, ciphertext length, then each padded to four bytes.
    if (field.body.size() < 4) break;
    const std::size_t nonceSize = U16At(field.body, 0), sealedSize = U16At(field.body, 2);
    // Must precede the subspan calls, which do not check their range. A nonce and a sealed part of
    // 16 bytes each need 4 + 16 + 16 = 36 bytes.
    if (4 + Padded(nonceSize) + Padded(sealedSize) > field.body.size()) break;
    const ByteView nonce = field.body.subspan(4, nonceSize);
    const ByteView sealed = field.body.subspan(4 + Padded(nonceSize), sealedSize);
    // The associated data ends where the authenticator's header starts, as in NtsRequest. Fields
    // behind it are not covered, and the loop does not go on to them.
    const ByteView strings[] = {packet.first(field.offset), nonce};
    // Only whether it verifies matters here; the plaintext is dropped.
    if (!SivOpen(aes, serverKey, strings, sealed)) break;
    return {NtsReplyCheck::kAuthentic, {}};
  }
  if (nak && identified) return {NtsReplyCheck::kRefused, "refused the cookie (NTS NAK)"};
  if (!identified) {
    return {NtsReplyCheck::kNotAuthentic, "it did not carry this request's identifier"};
  }
  return {NtsReplyCheck::kNotAuthentic, "it had no valid authenticator"};
}
