// NTS's NTP extension fields: the request a server can verify, and the replies the client takes
// or ignores.

#include <gtest/gtest.h>

#include <numeric>

#include "nts/ntp_fields.h"
#include "platform_aes.h"

namespace {

// Bytes that count up from first, wrapping past 0xFF. Two calls of one size with different starts
// differ at every position, so a mixed-up identifier, nonce or cookie can't compare equal by
// chance.
Bytes Filled(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// High byte first, as NTP's extension fields have it. Bits above the sixteenth are dropped, so a
// value must stay below 65536.
void PutU16(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The length counts the four header bytes and the zero padding up to a multiple of four. A 70-byte
// cookie gets length 4 + 72 = 76 and ends in two zero bytes; a 32-byte identifier gets 36 and no
// padding.
Bytes FieldOf(std::uint16_t type, const Bytes& body) {
  Bytes field;
  PutU16(field, type);
  PutU16(field, 4 + (body.size() + 3) / 4 * 4);
  field.insert(field.end(), body.begin(), body.end());
  field.resize(4 + (body.size() + 3) / 4 * 4, 0);
  return field;
}

Bytes Concatenated(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The starts 1 and 101 used below give keys that differ at every byte, so a seal under one
// direction's key must not open under the other's.
SivKey KeyOf(std::uint8_t first) {
  SivKey key{};
  std::iota(key.begin(), key.end(), first);
  return key;
}

// An authenticator as a server makes one: over everything before it, under key, the plaintext
// (its encrypted fields) sealed.
Bytes Authenticated(Aes128& aes, const SivKey& key, const Bytes& before, const Bytes& plaintext) {
  const Bytes nonce = Filled(16, 0xA0);
  // The order matters: SIV authenticates the strings as a sequence, so the packet so far comes
  // first and the nonce last, just as the verifier must list them.
  const ByteView strings[] = {before, nonce};
  const Bytes sealed = SivSeal(aes, key, strings, plaintext);
  Bytes body;
  PutU16(body, nonce.size());
  // This is the length of the 16-byte SIV tag and the ciphertext together. With nothing encrypted
  // it is still 16.
  PutU16(body, sealed.size());
  body.insert(body.end(), nonce.begin(), nonce.end());
  body.insert(body.end(), sealed.begin(), sealed.end());
  body.resize((body.size() + 3) / 4 * 4, 0);
  return Concatenated({before, FieldOf(0x0404, body)});
}

class NtsFields : public ::testing::Test {
 protected:
  PlatformAes aes;
  const SivKey clientKey = KeyOf(1), serverKey = KeyOf(101);
  // The header merely counts up from 0x10, so its stratum byte is 0x11. The replies built on it
  // can still be authentic: judging the header's own values is not part of this check.
  const Bytes header = Filled(48, 0x10), uniqueId = Filled(32, 0x40), cookie = Filled(70, 0x70);
  const Bytes nonce = Filled(16, 0xC0);
};

TEST_F(NtsFields, TheRequestCarriesIdentifierCookieAndAnAuthenticatorTheServerCanVerify) {
  const Bytes request = NtsRequest(aes, clientKey, header, uniqueId, cookie, nonce);
  const Bytes before = Concatenated({header, FieldOf(0x0104, uniqueId), FieldOf(0x0204, cookie)});
  // 48 + 36 + 76 = 160 bytes come before the authenticator, whose 40 bytes are the field header,
  // the two lengths, the nonce and the tag: 200 in all.
  ASSERT_EQ(request.size(), before.size() + 4 + 4 + 16 + 16);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), request.begin()));
  // The authenticator: type, length 40, nonce length 16, ciphertext length 16.
  const Bytes fieldHeader(request.begin() + static_cast<std::ptrdiff_t>(before.size()),
                          request.begin() + static_cast<std::ptrdiff_t>(before.size() + 8));
  EXPECT_EQ(fieldHeader, Bytes({0x04, 0x04, 0, 40, 0, 16, 0, 16}));
  // The request encrypts nothing, so its last 16 bytes are the bare tag, and opening it gives an
  // empty plaintext.
  const ByteView sealed = ByteView(request).last(16);
  const ByteView strings[] = {before, nonce};
  EXPECT_EQ(SivOpen(aes, clientKey, strings, sealed), Bytes{});
}

TEST_F(NtsFields, AReplyCountsOnlyWithThisRequestsIdentifierUnderAValidAuthenticator) {
  const Bytes identified = Concatenated({header, FieldOf(0x0104, uniqueId)});
  const Bytes newCookie = FieldOf(0x0204, cookie);
  Bytes spoiledHeader = Authenticated(aes, serverKey, identified, newCookie);
  // The change comes after sealing, and byte 5 lies in the authenticated part, so the tag no
  // longer fits.
  spoiledHeader[5] ^= 1;
  const Bytes otherId = Filled(32, 0x41);
  Bytes nakHeader = header;
  nakHeader[1] = 0;  // stratum 0, a kiss
  struct Row {
    const char* name;
    Bytes packet;
    bool nak;
    NtsReplyCheck::Kind kind;
    const char* why;
  };
  // The identifier has to stand before the authenticator, since only what precedes it is covered;
  // a valid seal doesn't make up for that. Of the broken lengths, 0x40 announces 64 bytes where 36
  // are left, and the two-byte authenticator body is padded to four, so it reads as a nonce of 16
  // and a ciphertext of 0 with nothing behind them. A NAK needs no authenticator, but it must
  // still carry this request's identifier.
  const Row rows[] = {
      {"authentic", Authenticated(aes, serverKey, identified, newCookie), false,
       NtsReplyCheck::kAuthentic, ""},
      {"authentic, nothing encrypted", Authenticated(aes, serverKey, identified, {}), false,
       NtsReplyCheck::kAuthentic, ""},
      {"a header changed on the way", spoiledHeader, false, NtsReplyCheck::kNotAuthentic,
       "it had no valid authenticator"},
      {"sealed under the client's key", Authenticated(aes, clientKey, identified, {}), false,
       NtsReplyCheck::kNotAuthentic, "it had no valid authenticator"},
      {"no authenticator", identified, false, NtsReplyCheck::kNotAuthentic,
       "it had no valid authenticator"},
      {"another request's identifier",
       Authenticated(aes, serverKey, Concatenated({header, FieldOf(0x0104, otherId)}), {}), false,
       NtsReplyCheck::kNotAuthentic, "it did not carry this request's identifier"},
      {"the identifier after the authenticator",
       Concatenated({Authenticated(aes, serverKey, header, {}), FieldOf(0x0104, uniqueId)}), false,
       NtsReplyCheck::kNotAuthentic, "it did not carry this request's identifier"},
      {"a field longer than the packet",
       Concatenated({header, Bytes{0x01, 0x04, 0x00, 0x40}, uniqueId}), false,
       NtsReplyCheck::kNotAuthentic, "its extension fields were malformed"},
      {"bytes left after the fields", Concatenated({identified, Bytes{0, 0}}), false,
       NtsReplyCheck::kNotAuthentic, "its extension fields were malformed"},
      // A forger's lengths: none may make the check read past the datagram, or loop.
      {"a field of length 0 after the identifier",
       Concatenated({identified, Bytes{0x04, 0x04, 0, 0}, Bytes(36, 0)}), false,
       NtsReplyCheck::kNotAuthentic, "its extension fields were malformed"},
      {"a field of length 2", Concatenated({identified, Bytes{0x04, 0x04, 0, 2}}), false,
       NtsReplyCheck::kNotAuthentic, "its extension fields were malformed"},
      {"a nonce length past the field",
       Concatenated(
           {identified, FieldOf(0x0404, Concatenated({Bytes{0xFF, 0xFC, 0, 16}, Bytes(32, 0)}))}),
       false, NtsReplyCheck::kNotAuthentic, "it had no valid authenticator"},
      {"a ciphertext length past the field",
       Concatenated(
           {identified, FieldOf(0x0404, Concatenated({Bytes{0, 16, 0xFF, 0xF0}, Bytes(32, 0)}))}),
       false, NtsReplyCheck::kNotAuthentic, "it had no valid authenticator"},
      {"an authenticator too short for its lengths",
       Concatenated({identified, FieldOf(0x0404, Bytes{0, 16})}), false,
       NtsReplyCheck::kNotAuthentic, "it had no valid authenticator"},
      {"NTS NAK", Concatenated({nakHeader, FieldOf(0x0104, uniqueId)}), true,
       NtsReplyCheck::kRefused, "refused the cookie (NTS NAK)"},
      {"NTS NAK for another request", Concatenated({nakHeader, FieldOf(0x0104, otherId)}), true,
       NtsReplyCheck::kNotAuthentic, "it did not carry this request's identifier"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The caller says whether the reply is a NAK, so each row passes the flag beside its packet.
    const NtsReplyCheck check = CheckNtsReply(aes, serverKey, row.packet, uniqueId, row.nak);
    EXPECT_EQ(check.kind, row.kind);
    EXPECT_EQ(check.why, row.why);
  }
}

}  // namespace
