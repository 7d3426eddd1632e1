#pragma once

#include <cstddef>
#include <string>

#include "nts/key_exchange.h"

// NTS on GnuTLS as a module of its own (chronavo-nts.so), which the program loads only when
// nts:// is asked: no other run maps the TLS library. The module and the program each carry a
// C++ runtime of their own (window_module.h says how values pass); no exception crosses, so each
// entry says its failure as a value.

// How an entry failed: as NtsTlsConnection raises (refused, timed out), or otherwise (the
// library itself).
struct NtsModuleFailure {
  enum Kind { kNone, kRefused, kTimedOut, kOther } kind = kNone;
  std::string why;
};

// A key exchange's TLS connection made by the module, which only the module reads.
struct NtsModuleConnection;

struct NtsModule {
  // As NtsTls::Open, NtsTlsConnection's calls and its end; false (or null) on failure.
  NtsModuleConnection* (*open)(SocketApi::Handle socket, const std::string& host,
                               NtsModuleFailure& failure);
  bool (*handshake)(NtsModuleConnection* connection, int timeoutMs, CertificateDates& dates,
                    NtsModuleFailure& failure);
  void (*certificateText)(NtsModuleConnection* connection, std::string& text);
  bool (*send)(NtsModuleConnection* connection, const std::uint8_t* bytes, std::size_t size,
               int timeoutMs, NtsModuleFailure& failure);
  bool (*receive)(NtsModuleConnection* connection, std::uint8_t* into, std::size_t size,
                  int timeoutMs, std::size_t& count, NtsModuleFailure& failure);
  bool (*exportKey)(NtsModuleConnection* connection, bool serverToClient, SivKey& key,
                    NtsModuleFailure& failure);
  void (*close)(NtsModuleConnection* connection);
  // As Aes128's, into out; false where the library failed.
  bool (*encryptBlock)(const AesKey& key, const AesBlock& block, AesBlock& out);
  bool (*cmac)(const AesKey& key, const std::uint8_t* message, std::size_t size, AesBlock& out);
};

inline constexpr const char* kNtsModuleFile = "chronavo-nts.so";
inline constexpr const char* kNtsModuleEntry = "chronavo_nts_module";
extern "C" const NtsModule* chronavo_nts_module();
