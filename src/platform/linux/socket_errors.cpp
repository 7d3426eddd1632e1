/*
 * Translates the errors of POSIX socket calls and of the resolver into Windows Sockets numbers, so
 * that callers deal with one numbering. Both functions are plain switches without state; the
 * resolver's hands a system error on to the errno one.
 */
#include "platform/linux/socket_errors.h"

#include <netdb.h>

#include <cerrno>

#include "net/error_codes.h"

int WsaErrorOf(int posixErrno) {
  switch (posixErrno) {
    case EINTR:
      return wsa::kInterrupted;
    case EBADF:
      return wsa::kBadFile;
    case EACCES:
      return wsa::kAccessDenied;
    case EFAULT:
      return wsa::kFault;
    case EINVAL:
      return wsa::kInvalidArgument;
    case EMFILE:  // no descriptor left for the process
    case ENFILE:  // nor for the system: Windows Sockets has one number for both
      return wsa::kTooManyOpenFiles;
    // On Linux EAGAIN has the same value, so a read that finds nothing on a non-blocking socket
    // lands here too; a separate case for it would not compile.
    case EWOULDBLOCK:
      return wsa::kWouldBlock;
    case EINPROGRESS:
      return wsa::kInProgress;
    case EALREADY:
      return wsa::kAlready;
    case ENOTSOCK:
      return wsa::kNotSocket;
    case EDESTADDRREQ:
      return wsa::kDestinationRequired;
    case EMSGSIZE:
      return wsa::kMessageSize;
    case EPROTOTYPE:
      return wsa::kProtocolType;
    case ENOPROTOOPT:
      return wsa::kNoProtocolOption;
    case EPROTONOSUPPORT:
      return wsa::kProtocolNotSupported;
    case ESOCKTNOSUPPORT:
      return wsa::kSocketTypeNotSupported;
    case EOPNOTSUPP:
      return wsa::kOperationNotSupported;
    case EPFNOSUPPORT:
      return wsa::kProtocolFamilyNotSupported;
    case EAFNOSUPPORT:
      return wsa::kAddressFamilyNotSupported;
    case EADDRINUSE:
      return wsa::kAddressInUse;
    // A failed connect does not reach this case: ConnectError in sockets.cpp answers EADDRNOTAVAIL
    // with kAddressInUse first.
    case EADDRNOTAVAIL:
      return wsa::kAddressNotAvailable;
    case ENETDOWN:
      return wsa::kNetworkDown;
    case ENETUNREACH:
      return wsa::kNetworkUnreachable;
    case ENETRESET:
      return wsa::kNetworkReset;
    case ECONNABORTED:
      return wsa::kConnectionAborted;
    case ECONNRESET:
      return wsa::kConnectionReset;
    case ENOBUFS:
    case ENOMEM:  // no memory for a socket's buffers
      return wsa::kNoBuffers;
    case EISCONN:
      return wsa::kIsConnected;
    case ENOTCONN:
      return wsa::kNotConnected;
    case ESHUTDOWN:
      return wsa::kShutDown;
    case ETOOMANYREFS:
      return wsa::kTooManyReferences;
    case ETIMEDOUT:
      return wsa::kTimedOut;
    case ECONNREFUSED:
      return wsa::kConnectionRefused;
    case ELOOP:
      return wsa::kLoop;
    case ENAMETOOLONG:
      return wsa::kNameTooLong;
    case EHOSTDOWN:
      return wsa::kHostDown;
    case EHOSTUNREACH:
      return wsa::kHostUnreachable;
    case ENOTEMPTY:
      return wsa::kNotEmpty;
    default:
      // An errno without a case keeps its own number: EPIPE comes back as 32, and 0 stays 0.
      return posixErrno;
  }
}

// Call it only after getaddrinfo has failed: a gaiError of 0 would fall to the default and read as
// kNoRecovery.
int WsaErrorOfResolver(int gaiError, int posixErrno) {
  switch (gaiError) {
    case EAI_NONAME:
    case EAI_IDN_ENCODE:  // a name that has no ASCII form: no such host
      return wsa::kHostNotFound;
    case EAI_NODATA:  // the name exists but has no address
    case EAI_ADDRFAMILY:
      return wsa::kNoData;
    case EAI_AGAIN:
      return wsa::kTryAgain;
    case EAI_MEMORY:
      return wsa::kNoBuffers;
    // Only here does posixErrno count, so errno must be taken before another call changes it. With
    // ECONNREFUSED the result is kConnectionRefused.
    case EAI_SYSTEM:
      return WsaErrorOf(posixErrno);
    default:
      return wsa::kNoRecovery;
  }
}
