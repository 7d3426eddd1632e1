/*
 * Pairs a Windows Sockets error number with the German text shown to the user and with the
 * exception that carries both. The exception's constructor has its message built by
 * SocketErrorMessage, which looks the number up in a constant table. A number without an entry
 * still gives a message, only with nothing after the line break.
 */
#include "platform/net/errors.h"

#include <string_view>

#include "platform/net/error_codes.h"

namespace {

// The text views a string literal, so it stays valid for the whole run.
struct CodeText {
  int code;
  std::string_view text;
};

// The text for 10035 ends with a blank and the one for 10066 has no full stop: users have seen
// them so.
constexpr CodeText kSocketErrorTexts[] = {
    {10004, "Unterbrochener Systemaufruf."},
    {10009, "Falsche Dateinummer."},
    {10013, "Zugriff verweigert."},
    {10014, "Falsche Adresse."},
    {10022, "Ungültiges Argument."},
    {10024, "Zu viele geöffnete Dateien."},
    {10035, "Die Operation würde blockieren. "},
    {10036, "Die Operation wird gerade durchgeführt."},
    {10037, "Die Operation wird bereits durchgeführt."},
    {10038, "Socket-Operation auf Nicht-Socket."},
    {10039, "Zieladresse erforderlich."},
    {10040, "Die Botschaft ist zu lang."},
    {10041, "Das Protokoll hat für Socket den falschen Typ."},
    {10042, "Falsche Protokolloption."},
    {10043, "Das Protokoll wird nicht unterstützt."},
    {10044, "Sockettyp wird nicht unterstützt."},
    {10045, "Die Operation wird bei Socket nicht unterstützt."},
    {10046, "Die Protokollfamilie wird nicht unterstützt."},
    {10047, "Die Adressfamilie wird von der Protokollfamilie nicht unterstützt."},
    {10048, "Die Adresse ist bereits in Gebrauch."},
    {10049, "Die angeforderte Adresse kann nicht zugewiesen werden."},
    {10050, "Das Netzwerk ist ausgefallen."},
    {10051, "Das Netzwerk ist nicht erreichbar."},
    {10052, "Netz hat die Verbindung verloren oder zurückgesetzt."},
    {10053, "Die Software hat den Abbruch der Verbindung verursacht."},
    {10054, "Die Verbindung wurde von Peer zurückgesetzt."},
    {10055, "Es ist kein Pufferplatz verfügbar."},
    {10056, "Socket ist bereits verbunden."},
    {10057, "Socket ist nicht verbunden."},
    {10058, "Nach Schließen des Socket kann weder gesendet noch empfangen werden."},
    {10059, "Zu viele Referenzen; keine Verbindungen möglich."},
    {10060, "Zeitüberschreitung bei Verbindung."},
    {10061, "Verbindung abgelehnt."},
    {10062, "Zu viele Ebenen von symbolischen Links."},
    {10063, "Dateiname ist zu lang."},
    {10064, "Der Host ist ausgefallen."},
    {10065, "Keine Route zum Host."},
    {10066, "Verzeichnis ist nicht leer"},
    {wsa::kHostNotFound, "Host nicht gefunden."},
};

// Stops at the first match, so the rows need no order, but a second row for the same code would
// never be reached. An unknown code gives an empty view.
std::string_view TextOf(int code) {
  for (const auto& entry : kSocketErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  return {};
}

}  // namespace

// For 10061 this gives "Socket-Fehler # 10061", a line break and "Verbindung abgelehnt."
std::string SocketErrorMessage(int code) {
  return "Socket-Fehler # " + std::to_string(code) + "\r\n" + std::string(TextOf(code));
}

// The base class gets its message from the parameter, since LastError is not yet set when bases
// are built. LastError lets a handler tell errors apart without parsing the text.
EIdSocketError::EIdSocketError(int code)
    : EIdException(SocketErrorMessage(code)), LastError(code) {}
