/*
 * Turns a socket error number into the message of an EIdSocketError. The exception's constructor
 * calls SocketErrorMessage, which puts the number on the first line and asks TextOf for the
 * second, and TextOf searches a constant table. Nothing here keeps state between calls, and a
 * number missing from the table still gives a message.
 */
#include "net/errors.h"

#include <string_view>

#include "net/error_codes.h"

namespace {

// The view does not own its characters. The entries point at string literals, which last as long
// as the program, so TextOf can hand a view out without copying.
struct CodeText {
  int code;
  std::string_view text;
};

// The text for 10035 ends with a blank and the one for 10066 has no full stop: users have seen
// them so.
constexpr CodeText kSocketErrorTexts[] = {
    {wsa::kInterrupted, "Unterbrochener Systemaufruf."},
    {wsa::kBadFile, "Falsche Dateinummer."},
    {wsa::kAccessDenied, "Zugriff verweigert."},
    {wsa::kFault, "Falsche Adresse."},
    {wsa::kInvalidArgument, "Ungültiges Argument."},
    {wsa::kTooManyOpenFiles, "Zu viele geöffnete Dateien."},
    {wsa::kWouldBlock, "Die Operation würde blockieren. "},
    {wsa::kInProgress, "Die Operation wird gerade durchgeführt."},
    {wsa::kAlready, "Die Operation wird bereits durchgeführt."},
    {wsa::kNotSocket, "Socket-Operation auf Nicht-Socket."},
    {wsa::kDestinationRequired, "Zieladresse erforderlich."},
    {wsa::kMessageSize, "Die Botschaft ist zu lang."},
    {wsa::kProtocolType, "Das Protokoll hat für Socket den falschen Typ."},
    {wsa::kNoProtocolOption, "Falsche Protokolloption."},
    {wsa::kProtocolNotSupported, "Das Protokoll wird nicht unterstützt."},
    {wsa::kSocketTypeNotSupported, "Sockettyp wird nicht unterstützt."},
    {wsa::kOperationNotSupported, "Die Operation wird bei Socket nicht unterstützt."},
    {wsa::kProtocolFamilyNotSupported, "Die Protokollfamilie wird nicht unterstützt."},
    {wsa::kAddressFamilyNotSupported,
     "Die Adressfamilie wird von der Protokollfamilie nicht unterstützt."},
    {wsa::kAddressInUse, "Die Adresse ist bereits in Gebrauch."},
    {wsa::kAddressNotAvailable, "Die angeforderte Adresse kann nicht zugewiesen werden."},
    {wsa::kNetworkDown, "Das Netzwerk ist ausgefallen."},
    {wsa::kNetworkUnreachable, "Das Netzwerk ist nicht erreichbar."},
    {wsa::kNetworkReset, "Netz hat die Verbindung verloren oder zurückgesetzt."},
    {wsa::kConnectionAborted, "Die Software hat den Abbruch der Verbindung verursacht."},
    {wsa::kConnectionReset, "Die Verbindung wurde von Peer zurückgesetzt."},
    {wsa::kNoBuffers, "Es ist kein Pufferplatz verfügbar."},
    {wsa::kIsConnected, "Socket ist bereits verbunden."},
    {wsa::kNotConnected, "Socket ist nicht verbunden."},
    {wsa::kShutDown, "Nach Schließen des Socket kann weder gesendet noch empfangen werden."},
    {wsa::kTooManyReferences, "Zu viele Referenzen; keine Verbindungen möglich."},
    {wsa::kTimedOut, "Zeitüberschreitung bei Verbindung."},
    {wsa::kConnectionRefused, "Verbindung abgelehnt."},
    {wsa::kLoop, "Zu viele Ebenen von symbolischen Links."},
    {wsa::kNameTooLong, "Dateiname ist zu lang."},
    {wsa::kHostDown, "Der Host ist ausgefallen."},
    {wsa::kHostUnreachable, "Keine Route zum Host."},
    {wsa::kNotEmpty, "Verzeichnis ist nicht leer"},
    {wsa::kHostNotFound, "Host nicht gefunden."},
};

// Goes through the table from the top and returns the first match, so the entries need no sorted
// order, but a second entry for the same number would never be reached.
std::string_view TextOf(int code) {
  for (const auto& entry : kSocketErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  // An unlisted number is no failure here: 11002 gives "Socket-Fehler # 11002" and the line break,
  // with nothing after it.
  return {};
}

}  // namespace

std::string SocketErrorMessage(int code) {
  return "Socket-Fehler # " + std::to_string(code) + "\r\n" + std::string(TextOf(code));
}

// The text is built from the number alone. Host and Attempts start out empty, and the code that
// throws may fill them, as AddressesOfHost does with Host.
EIdSocketError::EIdSocketError(int code)
    : EIdException(SocketErrorMessage(code)), LastError(code) {}
