/*
 * Offers the GnuTLS connection, AES block encryption and CMAC as a table of plain functions, which
 * chronavo_nts_module hands out. Open creates a connection, the calls between work on it, and
 * Close ends it. Operations that can fail run inside Told, which turns an exception into false
 * and, for connections, a failure kind with its text.
 */
#include "platform/gnutls/nts_module.h"

#include <exception>

#include "net/errors.h"
#include "platform/gnutls/gnutls_aes.h"
#include "platform/gnutls/gnutls_tls.h"

// The module's own connections are GnuTLS's.
struct NtsModuleConnection {
  std::unique_ptr<NtsTlsConnection> tls;
};

namespace {

// Runs step, telling its failure as a value.
template <class Step>
bool Told(NtsModuleFailure& failure, Step&& step) {
  // The first clause that matches wins, so the broad std::exception stands last. On success
  // failure is left as it was.
  try {
    step();
    return true;
  } catch (const EIdReadTimeout& error) {
    failure = {NtsModuleFailure::kTimedOut, error.what()};
  } catch (const ENtsRefused& error) {
    failure = {NtsModuleFailure::kRefused, error.what()};
  } catch (const std::exception& error) {
    failure = {NtsModuleFailure::kOther, error.what()};
  }
  return false;
}

NtsModuleConnection* Open(SocketApi::Handle socket, const std::string& host,
                          NtsModuleFailure& failure) {
  NtsModuleConnection* connection = nullptr;
  // If opening throws, the assignment never happens and the caller gets null with failure filled
  // in. Otherwise the caller owns the connection until Close.
  Told(failure, [&] { connection = new NtsModuleConnection{GnutlsTls().Open(socket, host)}; });
  return connection;
}

bool Handshake(NtsModuleConnection* connection, int timeoutMs, CertificateDates& dates,
               NtsModuleFailure& failure) {
  return Told(failure, [&] { dates = connection->tls->Handshake(timeoutMs); });
}

void CertificateText(NtsModuleConnection* connection, std::string& text) {
  text = connection->tls->CertificateText();
}

bool Send(NtsModuleConnection* connection, const std::uint8_t* bytes, std::size_t size,
          int timeoutMs, NtsModuleFailure& failure) {
  return Told(failure, [&] { connection->tls->Send({bytes, size}, timeoutMs); });
}

bool Receive(NtsModuleConnection* connection, std::uint8_t* into, std::size_t size, int timeoutMs,
             std::size_t& count, NtsModuleFailure& failure) {
  // A count of 0 with true means that the server ended the connection; on false count is
  // untouched.
  return Told(failure, [&] { count = connection->tls->Receive({into, size}, timeoutMs); });
}

bool ExportKey(NtsModuleConnection* connection, bool serverToClient, SivKey& key,
               NtsModuleFailure& failure) {
  return Told(failure, [&] { key = connection->tls->ExportKey(serverToClient); });
}

void Close(NtsModuleConnection* connection) {
  delete connection;
}

bool EncryptBlock(const AesKey& key, const AesBlock& block, AesBlock& out) {
  // The reason is dropped here: the caller learns only false, and out keeps its old value.
  NtsModuleFailure failure;
  return Told(failure, [&] { out = GnutlsAes().EncryptBlock(key, block); });
}

bool Cmac(const AesKey& key, const std::uint8_t* message, std::size_t size, AesBlock& out) {
  NtsModuleFailure failure;
  return Told(failure, [&] { out = GnutlsAes().Cmac(key, {message, size}); });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const NtsModule* chronavo_nts_module() {
  // The entries are matched by position, so their order must follow NtsModule's fields. Being
  // static, the table outlives the call that returns its address.
  static const NtsModule module{&Open,      &Handshake, &CertificateText, &Send, &Receive,
                                &ExportKey, &Close,     &EncryptBlock,    &Cmac};
  return &module;
}
