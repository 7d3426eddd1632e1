#include "platform/linux/nts.h"

#include "net/errors.h"
#include "platform/gnutls/nts_module.h"
#include "platform/linux/clock.h"
#include "platform/linux/module_loader.h"

namespace {

[[noreturn]] void LibraryFailed() {
  throw EIdException("the TLS library's AES failed");
}

class ModuleAes final : public Aes128 {
 public:
  explicit ModuleAes(const NtsModule& module) : module_(module) {}
  AesBlock EncryptBlock(const AesKey& key, const AesBlock& block) override {
    AesBlock out{};
    if (!module_.encryptBlock(key, block, out)) LibraryFailed();
    return out;
  }
  AesBlock Cmac(const AesKey& key, std::span<const std::uint8_t> message) override {
    AesBlock out{};
    if (!module_.cmac(key, message.data(), message.size(), out)) LibraryFailed();
    return out;
  }

 private:
  const NtsModule& module_;
};

class ModuleKeyExchange final : public NtsKeyExchange {
 public:
  explicit ModuleKeyExchange(const NtsModule& module) : module_(module) {}
  NtsKeys Exchange(SocketApi::Handle socket, const std::string& host, const NtsTrust& trust,
                   int timeoutMs) override {
    NtsKeys keys;
    std::string why;
    bool timedOut = false;
    if (module_.exchange(socket, host, trust, timeoutMs, keys, certificate_, why, timedOut)) {
      return keys;
    }
    if (timedOut) throw EIdReadTimeout();
    throw ENtsRefused(why);
  }
  std::string CertificateText() override { return certificate_; }

 private:
  const NtsModule& module_;
  std::string certificate_;
};

}  // namespace

NtsSystem LinuxNts() {
  static std::string why;
  static const auto* const module = static_cast<const NtsModule*>(
      LoadModuleTable(kNtsModuleFile, kNtsModuleEntry, CHRONAVO_MODULE_DIR, why));
  if (module == nullptr) throw EIdException("NTS is not available: " + why);
  static ModuleAes aes(*module);
  static ModuleKeyExchange exchange(*module);
  return {exchange, aes, PosixTickCounter()};
}
