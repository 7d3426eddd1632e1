#pragma once

#include <string>

#include "nts/aes_siv.h"

// NTS's NTP extension fields (RFC 8915, section 5; RFC 7822's layout: a 16-bit type, a 16-bit
// length of the whole field, the body padded to four bytes).

inline constexpr std::size_t kNtsUniqueIdBytes = 32;
inline constexpr std::size_t kNtsNonceBytes = 16;

// The request: the 48-byte NTP header as given, then the Unique Identifier, the cookie, and the
// authenticator: AES-SIV under the client's key over all before it, with the nonce and an empty
// plaintext.
Bytes NtsRequest(Aes128& aes, const SivKey& clientKey, ByteView header, ByteView uniqueId,
                 ByteView cookie, ByteView nonce);

// What the fields of a reply to that request say.
struct NtsReplyCheck {
  enum Kind {
    kAuthentic,     // the identifier is the request's, the authenticator verifies over both
    kRefused,       // an NTS NAK for this request: the server could not use the cookie
    kNotAuthentic,  // anything else: no identifier or another's, no authenticator or a false one
  };
  Kind kind;
  // For the last two, in the words of NtpReply::why: what the server did, to follow its address
  // ("refused the cookie (NTS NAK)"), or what the datagram lacks ("it had no valid
  // authenticator").
  std::string why;
};

// packet: the whole datagram, its 48-byte header included; nak: whether the header is a
// kiss-o'-death with the code NTSN.
NtsReplyCheck CheckNtsReply(Aes128& aes, const SivKey& serverKey, ByteView packet,
                            ByteView uniqueId, bool nak);
