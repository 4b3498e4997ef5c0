// Sockets of the executive: non-blocking TCP connections served by the "W9xSock" thread.
#pragma once

#include "base/os/exe/exeio.h"

// Fills the socket slots of the operation table.
void W9xSocketApiInit(ExeApi *api);
