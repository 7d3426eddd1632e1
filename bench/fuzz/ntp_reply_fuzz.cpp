// A datagram that comes back to an NTP request, forged by anyone on the path: judged as NTP's reply
// (the header's fields) and as NTS's (its extension fields, the identifier and the authenticator).
// Neither may read past the datagram, loop, or take a reply that no key sealed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "nts/aes128.h"
#include "nts/ntp_fields.h"
#include "timeproto/ntp_packet.h"

namespace {

// Not AES: the fuzzer needs only that opening what no key sealed fails.
class NoAes final : public Aes128 {
 public:
  AesBlock EncryptBlock(const AesKey& key, const AesBlock& block) override {
    AesBlock out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = block[i] ^ key[i] ^ 0x5C;
    return out;
  }
  AesBlock Cmac(const AesKey& key, std::span<const std::uint8_t> message) override {
    AesBlock mac = key;
    for (std::size_t i = 0; i < message.size(); ++i) mac[i % 16] ^= message[i] + i;
    return mac;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto datagram = std::as_bytes(std::span(data, size));
  const NtpReply reply = JudgeNtpReply(datagram, 0x0123456789ABCDEF, 1'700'000'000'000'000'000,
                                       std::chrono::milliseconds(40));
  if (reply.kind != NtpReply::kTime && reply.why.empty()) std::abort();
  NoAes aes;
  const SivKey key{};
  const Bytes uniqueId(kNtsUniqueIdBytes, 0x42);
  const NtsReplyCheck check =
      CheckNtsReply(aes, key, {data, size}, uniqueId, size > 0 && data[0] & 1);
  if (check.kind != NtsReplyCheck::kAuthentic && check.why.empty()) std::abort();
  return 0;
}
