/*
 * Wraps the function table of a library loaded at run time in the interfaces the key exchange
 * uses. LinuxNts loads the table once and builds the AES and TLS adapters over it; the TLS
 * adapter's Open gives a connection object for a socket. Where a table function reports failure by
 * its return value, Raise turns that into an exception.
 */
#include "platform/linux/nts.h"

#include <sys/timex.h>

#include "net/errors.h"
#include "platform/gnutls/nts_module.h"
#include "platform/linux/clock.h"
#include "platform/linux/module_loader.h"

namespace {

// Always throws, so callers need no path after it. kNone shares the general error: a call that
// failed without naming a kind still raises.
[[noreturn]] void Raise(const NtsModuleFailure& failure) {
  switch (failure.kind) {
    case NtsModuleFailure::kTimedOut:
      throw EIdReadTimeout();
    case NtsModuleFailure::kRefused:
      throw ENtsRefused(failure.why);
    case NtsModuleFailure::kNone:
    case NtsModuleFailure::kOther:
      break;
  }
  throw EIdException("the TLS library failed: " + failure.why);
}

class ModuleAes final : public Aes128 {
 public:
  explicit ModuleAes(const NtsModule& module) : module_(module) {}
  AesBlock EncryptBlock(const AesKey& key, const AesBlock& block) override {
    AesBlock out{};
    // This table function gives only success or failure, so the failure is made here; its text
    // reads "the TLS library failed: AES".
    if (!module_.encryptBlock(key, block, out)) Raise({NtsModuleFailure::kOther, "AES"});
    return out;
  }
  AesBlock Cmac(const AesKey& key, std::span<const std::uint8_t> message) override {
    AesBlock out{};
    if (!module_.cmac(key, message.data(), message.size(), out)) {
      Raise({NtsModuleFailure::kOther, "AES-CMAC"});
    }
    return out;
  }

 private:
  const NtsModule& module_;
};

class ModuleConnection final : public NtsTlsConnection {
 public:
  // Takes over the connection and closes it in the destructor. Copying is deleted because a second
  // copy would close it again.
  ModuleConnection(const NtsModule& module, NtsModuleConnection* connection)
      : module_(module), connection_(connection) {}
  ~ModuleConnection() override { module_.close(connection_); }
  ModuleConnection(const ModuleConnection&) = delete;
  ModuleConnection& operator=(const ModuleConnection&) = delete;

  CertificateDates Handshake(int timeoutMs) override {
    CertificateDates dates;
    NtsModuleFailure failure;
    if (!module_.handshake(connection_, timeoutMs, dates, failure)) Raise(failure);
    return dates;
  }
  std::string CertificateText() override {
    std::string text;
    // No result is checked here: the text stays empty unless the module fills it.
    module_.certificateText(connection_, text);
    return text;
  }
  void Send(std::span<const std::uint8_t> bytes, int timeoutMs) override {
    NtsModuleFailure failure;
    if (!module_.send(connection_, bytes.data(), bytes.size(), timeoutMs, failure)) Raise(failure);
  }
  std::size_t Receive(std::span<std::uint8_t> into, int timeoutMs) override {
    std::size_t count = 0;
    NtsModuleFailure failure;
    if (!module_.receive(connection_, into.data(), into.size(), timeoutMs, count, failure)) {
      Raise(failure);
    }
    return count;
  }
  SivKey ExportKey(bool serverToClient) override {
    SivKey key{};
    NtsModuleFailure failure;
    if (!module_.exportKey(connection_, serverToClient, key, failure)) Raise(failure);
    return key;
  }

 private:
  const NtsModule& module_;
  NtsModuleConnection* const connection_;
};

class ModuleTls final : public NtsTls {
 public:
  explicit ModuleTls(const NtsModule& module) : module_(module) {}
  std::unique_ptr<NtsTlsConnection> Open(SocketApi::Handle socket,
                                         const std::string& host) override {
    NtsModuleFailure failure;
    NtsModuleConnection* connection = module_.open(socket, host, failure);
    // Raised before a ModuleConnection exists, so its destructor never hands a null connection to
    // close.
    if (connection == nullptr) Raise(failure);
    return std::make_unique<ModuleConnection>(module_, connection);
  }

 private:
  const NtsModule& module_;
};

// The kernel's own word on its clock (adjtimex reads it without any right): synchronised where a
// time service keeps it and has not said otherwise.
bool ClockSynchronised() {
  // The zeroed modes field makes adjtimex a pure read.
  timex status{};
  return adjtimex(&status) != TIME_ERROR && (status.status & STA_UNSYNC) == 0;
}

}  // namespace

NtsSystem LinuxNts() {
  // Static like the module pointer: the load is tried once, and a later call after a failure must
  // still find the reason.
  static std::string why;
  static const auto* const module = static_cast<const NtsModule*>(
      LoadModuleTable(kNtsModuleFile, kNtsModuleEntry, CHRONAVO_MODULE_DIR, why));
  if (module == nullptr) throw EIdException("NTS is not available: " + why);
  static ModuleAes aes(*module);
  static ModuleTls tls(*module);
  // The adapters are the same objects at every call; the clock's state is read afresh each time.
  return {tls, aes, PosixTickCounter(), ClockSynchronised()};
}
