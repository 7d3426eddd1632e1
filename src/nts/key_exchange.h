#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/clock.h"
#include "base/counter.h"
#include "net/errors.h"
#include "net/socket_api.h"
#include "nts/aes128.h"
#include "nts/certificate_dates.h"
#include "nts/ke_records.h"

// The key exchange's answer or its certificate could not be used: no time from it, as a server's
// refusal gives none.
class ENtsRefused : public EIdException {
 public:
  using EIdException::EIdException;
};

// One TLS 1.3 connection of the key exchange, which the platform's TLS library makes on a stream
// socket that stands. Each call raises ENtsRefused with the reason in the program's words ("the
// certificate is for another name (other.example)"), or EIdReadTimeout where its limit passed.
class NtsTlsConnection {
 public:
  virtual ~NtsTlsConnection() = default;
  // The handshake, within timeoutMs: TLS 1.3 only, ALPN ntske/1 agreed, no session ticket asked
  // for. The certificate is judged as the platform judges it (a chain to an authority the system
  // trusts, the host, the server's purpose, the keys' sizes), all but its dates, which come back
  // for a time that can be believed.
  virtual CertificateDates Handshake(int timeoutMs) = 0;
  // The subject and issuer of the server's certificate once the handshake has seen it (also where
  // it refused it), for -v: "subject CN=localhost, issuer CN=Chronavo Test CA"; else empty.
  virtual std::string CertificateText() = 0;
  // Sends all of bytes, waiting at most timeoutMs while the system's buffer is full.
  virtual void Send(std::span<const std::uint8_t> bytes, int timeoutMs) = 0;
  // Takes what has come, waiting at most timeoutMs while nothing has: the count, 0 where the server
  // ended the connection (with TLS's close or without it).
  virtual std::size_t Receive(std::span<std::uint8_t> into, int timeoutMs) = 0;
  // The key of one direction, from the session's exporter (RFC 8915, section 5.1).
  virtual SivKey ExportKey(bool serverToClient) = 0;
};

// The name the key exchange's TLS goes by for a host as the command line gives it: an IPv6
// address without its brackets, a name as it stands (its final dot is gone already).
std::string NtsTlsName(std::string host);

// The platform's TLS library for the key exchange.
class NtsTls {
 public:
  // A connection on socket to host: a name (without brackets or a final dot), sent as the server
  // name and matched against the certificate; or an address (IPv6 without brackets), which goes
  // as no server name and must be among the certificate's address entries.
  virtual std::unique_ptr<NtsTlsConnection> Open(SocketApi::Handle socket,
                                                 const std::string& host) = 0;

 protected:
  ~NtsTls() = default;
};

// What a platform gives NTS: its TLS library, its AES, the counter that times the key exchange's
// connect, and whether the system says its clock is synchronised (a time service keeps it).
struct NtsSystem {
  NtsTls& tls;
  Aes128& aes;
  TickCounter& ticks;
  bool clockSynchronised = false;
};

// What a key exchange gave: the server's answer, the two keys, and its certificate's dates. The
// keys and cookies are wiped as it goes.
struct NtsKeys {
  NtsKeAnswer answer;
  SivKey clientToServer{}, serverToClient{};
  CertificateDates certificate;

  NtsKeys() = default;
  NtsKeys(NtsKeys&&) = default;
  NtsKeys& operator=(NtsKeys&&) = default;
  ~NtsKeys();
};

// The whole key exchange over a connection: the handshake, the request, the answer read to its
// end, the keys. One limit of timeoutMs for all of it, by monotonic, checked before every step
// and every piece of the answer, so that a server that trickles or floods ends at it. Raises as
// the connection does; where the limit passes, EIdReadTimeout whose WhatCameBack names the step
// ("the key exchange did not answer within 2.5 s, in the TLS handshake").
NtsKeys ExchangeNtsKeys(NtsTlsConnection& tls, MonotonicClock& monotonic, int timeoutMs);
