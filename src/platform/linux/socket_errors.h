#pragma once

// The Windows Sockets number for a POSIX errno value; a value without one is passed on as it is.
int WsaErrorOf(int posixErrno);
// The Windows Sockets number for a getaddrinfo result.
int WsaErrorOfResolver(int gaiError, int posixErrno);
