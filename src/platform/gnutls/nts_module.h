#pragma once

#include <cstddef>
#include <string>

#include "nts/key_exchange.h"

// NTS on GnuTLS as a module of its own (chronavo-nts.so), which the program loads only when
// nts:// is asked: no other run maps the TLS library. The module keeps the system's C++ runtime
// and the program its own (window_module.h says how values pass); no exception crosses, so each
// entry says its failure as a value.
struct NtsModule {
  // As NtsKeyExchange::Exchange; false on failure, with why, and timedOut where the server did not
  // finish in time. certificate: its subject and issuer, where the handshake got that far.
  bool (*exchange)(SocketApi::Handle socket, const std::string& host, const NtsTrust& trust,
                   int timeoutMs, NtsKeys& keys, std::string& certificate, std::string& why,
                   bool& timedOut);
  // As Aes128's, into out; false where the library failed.
  bool (*encryptBlock)(const AesKey& key, const AesBlock& block, AesBlock& out);
  bool (*cmac)(const AesKey& key, const std::uint8_t* message, std::size_t size, AesBlock& out);
};

inline constexpr const char* kNtsModuleFile = "chronavo-nts.so";
inline constexpr const char* kNtsModuleEntry = "chronavo_nts_module";
extern "C" const NtsModule* chronavo_nts_module();
