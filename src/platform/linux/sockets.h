#pragma once

#include "net/socket_api.h"

// Sockets over POSIX, errors in Windows Sockets numbers.
SocketApi& PosixSocketApi();
