#pragma once

#include <string>
#include <vector>

#include "base/exception.h"

// The network layer's error classes. Their texts are German, as users of this program know them.

class EIdException : public Exception {
 public:
  using Exception::Exception;

  // Where a query over datagrams ended without a time: what came back from its addresses that did
  // not count, and which of them stayed silent, in English ("192.0.2.1: no reply"). The Linux
  // program says it; the error box does not.
  std::string WhatCameBack;
};

// Errors that are part of a normal course; they still reach the error report like any other.
class EIdSilentException : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdConnClosedGracefully : public EIdSilentException {
 public:
  EIdConnClosedGracefully() : EIdSilentException("Die Verbindung wurde erfolgreich geschlossen.") {}
};

class EIdReadTimeout : public EIdException {
 public:
  EIdReadTimeout() : EIdException("Zeitüberschreitung beim Lesen") {}
};

class EIdNotConnected : public EIdException {
 public:
  EIdNotConnected() : EIdException("Nicht verbunden.") {}
};

class EIdInvalidSocket : public EIdException {
 public:
  EIdInvalidSocket() : EIdException("Socket kann nicht zugewiesen werden.") {}
};

class EIdCouldNotBindSocket : public EIdException {
 public:
  EIdCouldNotBindSocket()
      : EIdException(
            "Socket konnte nicht gebunden werden. Adresse und Port werden bereits benutzt.") {}
};

class EIdStackInitializationFailed : public EIdException {
 public:
  EIdStackInitializationFailed() : EIdException("Fehler bei der Winsock-Initialisierung.") {}
};

class EIdWS2StubError : public EIdException {
 public:
  // systemMessage: the system's text for the error that made loading the library fail.
  EIdWS2StubError(const std::string& library, const std::string& systemMessage)
      : EIdException("Fehler beim Laden einer Winsock2-Bibliothek (" + library +
                     "): " + systemMessage) {}
};

class EIdSocketError : public EIdException {
 public:
  explicit EIdSocketError(int code);

  int LastError;

  // The host that had no address, or the name whose every address failed; for the latter each
  // address tried with its error (LastError is the one of those that got furthest).
  struct Attempt {
    std::string address;
    int error = 0;
  };
  std::string Host;
  std::vector<Attempt> Attempts;
};

// "Socket-Fehler # <code>\r\n<text of the code>"; the text is empty for a code without one.
std::string SocketErrorMessage(int code);
