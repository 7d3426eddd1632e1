// The whole NTS one-shot on loopback (the key exchange over TLS 1.3, then one authenticated NTP
// request) against a bare client that takes the same steps in plain GnuTLS and socket calls,
// measured in alternating pairs; prints, over batches of pairs, the spread of each side's median
// and of their ratio. Run in tests/sandbox, with an NTS server (chronyd) on localhost:4460 whose
// certificate the system's store trusts (bench/run sets this up).

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gnutls/gnutls_aes.h"
#include "platform/gnutls/gnutls_tls.h"
#include "platform/linux/clock.h"
#include "real_system.h"
#include "spread.h"
#include "timeproto/sntp_client.h"

namespace bare {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}

// Connect, handshake with ALPN and the name checked, the request, the records up to End of
// Message (the first cookie kept), the two keys; then one NTP request with its fields, its reply
// verified. False where any step fails.
bool OneShot() {
  const int tcp = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(tcp, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(4460);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(tcp, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(tcp);
    return false;
  }
  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_certificate_allocate_credentials(&credentials);
  gnutls_certificate_set_x509_system_trust(credentials);
  gnutls_session_t session = nullptr;
  gnutls_init(&session, GNUTLS_CLIENT);
  gnutls_priority_set_direct(session, "NORMAL:-VERS-ALL:+VERS-TLS1.3", nullptr);
  gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
  gnutls_server_name_set(session, GNUTLS_NAME_DNS, "localhost", 9);
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>("ntske/1")), 7};
  gnutls_alpn_set_protocols(session, &alpn, 1, GNUTLS_ALPN_MANDATORY);
  gnutls_session_set_verify_cert(session, "localhost", 0);
  gnutls_transport_set_int(session, tcp);
  bool ok = gnutls_handshake(session) >= 0;
  const unsigned char request[] = {0x80, 1, 0, 2, 0, 0, 0x80, 4, 0, 2, 0, 15, 0x80, 0, 0, 0};
  ok = ok && gnutls_record_send(session, request, sizeof request) == sizeof request;
  Bytes answer, cookie;
  unsigned char buffer[4096];
  for (bool end = false; ok && !end;) {
    const auto n = gnutls_record_recv(session, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.insert(answer.end(), buffer, buffer + n);
    for (std::size_t at = 0; at + 4 <= answer.size();) {
      const unsigned type = (answer[at] << 8 | answer[at + 1]) & 0x7FFF;
      const std::size_t length = answer[at + 2] << 8 | answer[at + 3];
      if (at + 4 + length > answer.size()) break;
      if (type == 5 && cookie.empty()) cookie.assign(&answer[at + 4], &answer[at + 4 + length]);
      if (type == 0) end = true;
      at += 4 + length;
    }
  }
  unsigned char c2s[32], s2c[32];
  const char* label = "EXPORTER-network-time-security";
  const char contextC2s[] = {0, 0, 0, 15, 0}, contextS2c[] = {0, 0, 0, 15, 1};
  ok = ok && !cookie.empty() &&
       gnutls_prf_rfc5705(session, std::strlen(label), label, 5, contextC2s, 32,
                          reinterpret_cast<char*>(c2s)) >= 0 &&
       gnutls_prf_rfc5705(session, std::strlen(label), label, 5, contextS2c, 32,
                          reinterpret_cast<char*>(s2c)) >= 0;
  gnutls_deinit(session);
  gnutls_certificate_free_credentials(credentials);
  close(tcp);
  if (!ok) return false;

  std::random_device random;
  Bytes packet(48, 0);
  packet[0] = 0x23;  // version 4, client
  for (int i = 40; i < 48; ++i) packet[i] = static_cast<unsigned char>(random());
  Bytes id(32);
  for (auto& byte : id) byte = static_cast<unsigned char>(random());
  Put16(packet, 0x0104);
  Put16(packet, 36);
  packet.insert(packet.end(), id.begin(), id.end());
  Put16(packet, 0x0204);
  Put16(packet, 4 + (cookie.size() + 3) / 4 * 4);
  packet.insert(packet.end(), cookie.begin(), cookie.end());
  packet.resize(packet.size() + (4 - cookie.size() % 4) % 4, 0);
  unsigned char nonce[16];
  for (auto& byte : nonce) byte = static_cast<unsigned char>(random());
  gnutls_datum_t key{c2s, 32};
  gnutls_aead_cipher_hd_t aead = nullptr;
  gnutls_aead_cipher_init(&aead, GNUTLS_CIPHER_AES_128_SIV, &key);
  unsigned char tag[16];
  std::size_t tagSize = sizeof tag;
  gnutls_aead_cipher_encrypt(aead, nonce, 16, packet.data(), packet.size(), 16, nullptr, 0, tag,
                             &tagSize);
  gnutls_aead_cipher_deinit(aead);
  Put16(packet, 0x0404);
  Put16(packet, 40);
  Put16(packet, 16);
  Put16(packet, 16);
  packet.insert(packet.end(), nonce, nonce + 16);
  packet.insert(packet.end(), tag, tag + 16);

  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  const timeval limit{2, 500'000};  // as long as the client waits for its reply
  setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  to.sin_port = htons(123);
  connect(udp, reinterpret_cast<sockaddr*>(&to), sizeof to);
  send(udp, packet.data(), packet.size(), 0);
  unsigned char reply[1024];
  const auto got = recv(udp, reply, sizeof reply, 0);
  close(udp);
  if (got < 48 || std::memcmp(reply + 24, packet.data() + 40, 8) != 0) return false;
  // The authenticator is the last field: verify over everything before it.
  for (std::size_t at = 48; at + 4 <= static_cast<std::size_t>(got);) {
    const unsigned type = reply[at] << 8 | reply[at + 1];
    const std::size_t length = reply[at + 2] << 8 | reply[at + 3];
    if (length < 4) return false;
    if (type == 0x0404) {
      const std::size_t nonceSize = reply[at + 4] << 8 | reply[at + 5];
      const std::size_t sealedSize = reply[at + 6] << 8 | reply[at + 7];
      const unsigned char* sealed = reply + at + 8 + (nonceSize + 3) / 4 * 4;
      gnutls_datum_t serverKey{s2c, 32};
      gnutls_aead_cipher_init(&aead, GNUTLS_CIPHER_AES_128_SIV, &serverKey);
      unsigned char plain[1024];
      std::size_t plainSize = sizeof plain;
      const bool verified =
          gnutls_aead_cipher_decrypt(aead, reply + at + 8, nonceSize, reply, at, 16, sealed,
                                     sealedSize, plain, &plainSize) >= 0;
      gnutls_aead_cipher_deinit(aead);
      return verified;
    }
    at += length;
  }
  return false;
}

}  // namespace bare

int main() {
  GnutlsTls tls;
  GnutlsAes aes;
  TSntpClient client(nullptr, RealNtp());
  client.Host = "localhost";
  client.Port = 4460;
  client.Nts = [&] { return NtsSystem{tls, aes, PosixTickCounter()}; };
  if (!client.Query() || !bare::OneShot()) {
    std::fprintf(stderr, "bench_nts_exchange: no NTS server answers on localhost:4460\n");
    return 1;
  }
  ComparePairs(
      {"the NTS one-shot to localhost", "TSntpClient::Query's median",
       "the bare NTS client's median", " (target at most 1.10)", 5, 40},
      [&] { client.Query(); }, [] { bare::OneShot(); });
  return 0;
}
