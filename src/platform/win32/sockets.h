#pragma once

#include "net/socket_api.h"

// Windows Sockets 2.2 from WS2_32.DLL, loaded by name and started with the first client.
SocketApi& WinsockSocketApi();
