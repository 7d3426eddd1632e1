#pragma once

#include <string>

#include "base/counter.h"
#include "net/errors.h"
#include "net/socket_api.h"
#include "nts/aes128.h"
#include "nts/ke_records.h"

// What a key exchange gave: the server's answer and the two keys of the exchange's TLS session.
struct NtsKeys {
  NtsKeAnswer answer;
  SivKey clientToServer{}, serverToClient{};
};

// How the certificate is judged: the chain up to a trusted authority and the name always; the
// dates only where the local clock can be believed.
struct NtsTrust {
  bool checkDates = true;
};

// The key exchange over TLS 1.3, which a platform's TLS library does: on a stream socket that
// stands, to host (a name, or an address, IPv6 without brackets, which the certificate must name
// as such, and which is sent as no server name), the request,
// the answer read to its end, the keys exported. Raises ENtsRefused with the program's words
// where it fails ("the certificate is for another name (other.example)"), EIdReadTimeout where
// the server does not finish within timeoutMs.
class NtsKeyExchange;

// The server's answer to the key exchange, or its certificate, could not be used: no time from
// it, as a server's refusal gives none.
class ENtsRefused : public EIdException {
 public:
  using EIdException::EIdException;
};

// What a platform gives NTS: its TLS library's key exchange, its AES, and the counter that
// times the key exchange's connect.
struct NtsSystem {
  NtsKeyExchange& keyExchange;
  Aes128& aes;
  TickCounter& ticks;
};

class NtsKeyExchange {
 public:
  virtual NtsKeys Exchange(SocketApi::Handle socket, const std::string& host, const NtsTrust& trust,
                           int timeoutMs) = 0;
  // The subject and issuer of the last exchange's certificate, for -v: "CN=localhost" ...
  virtual std::string CertificateText() = 0;

 protected:
  ~NtsKeyExchange() = default;
};
